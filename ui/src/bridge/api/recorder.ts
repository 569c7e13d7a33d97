import { call } from "../call";

// The recorder's records are read by the recorder screens; the bridge passes
// them through untouched.
export type RecordOptions = Record<string, unknown>;
export type RecorderSources = Record<string, unknown>;
export type Timeline = Record<string, unknown>;

export const recorderApi = {
  recorderSources: () => call<RecorderSources>("recorder_sources"),
  recorderStart: (options: RecordOptions, outputDir: string) => call<null>("recorder_start", { options, outputDir }),
  recorderPause: () => call<null>("recorder_pause"),
  recorderResume: () => call<null>("recorder_resume"),
  recorderStop: () => call<string>("recorder_stop"),
  recorderTimeline: (path: string) => call<Timeline>("recorder_timeline", { path }),
};
