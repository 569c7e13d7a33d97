import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

/** A rectangle of the desktop in physical pixels. */
export interface RecordArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What is recorded: a whole monitor or a picked area by its rectangle, or a window by its title. */
export type RecordSource = ({ kind: "screen" } & RecordArea) | ({ kind: "region" } & RecordArea) | { kind: "window"; title: string };

/** What a recording records and how, as recorder_start reads it. */
export interface RecordOptions {
  source: RecordSource;
  fps: number;
  cursor: boolean;
  cursorRing: boolean;
  mic: string | null;
  systemAudio: boolean;
  camera: string | null;
}

// The recorder's other records are read by the recorder screens; the bridge passes
// them through untouched.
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

/**
 * How a recording ended: the saved file, or the reason it was not saved; for a recording
 * whose parts were kept, the folder that holds them and the error's whole text.
 */
export interface RecorderFinished {
  path?: string | null;
  error?: string | null;
  kept?: string | null;
  details?: string | null;
}

export function onRecorderTick(handler: (tick: RecorderTick) => void): Unlisten {
  return listenEvent<RecorderTick>("recorder://tick", handler);
}

export function onRecorderFinished(handler: (finished: RecorderFinished | null) => void): Unlisten {
  return listenEvent<RecorderFinished | null>("recorder://finished", handler);
}
