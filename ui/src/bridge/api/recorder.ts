import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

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

/** The running recording's state, sent about once a second. */
export interface RecorderTick {
  state: "recording" | "paused";
  elapsed: number;
}

/** How a recording ended: the saved file, or the reason it was not saved. */
export interface RecorderFinished {
  path?: string | null;
  error?: string | null;
}

export function onRecorderTick(handler: (tick: RecorderTick) => void): Unlisten {
  return listenEvent<RecorderTick>("recorder://tick", handler);
}

export function onRecorderFinished(handler: (finished: RecorderFinished | null) => void): Unlisten {
  return listenEvent<RecorderFinished | null>("recorder://finished", handler);
}
