// Records exchanged with the native side. Field names are the wire names.

export type JobKind = "video" | "image" | "docs" | "pdf" | "compress" | "recorder" | "screenshot";

export type JobStatus =
  | { state: "queued" }
  | { state: "running"; progress: number }
  | { state: "done"; outputs: string[] }
  | { state: "failed"; error: string }
  | { state: "cancelled" };

export type JobState = JobStatus["state"];

export interface Job {
  id: string;
  tool: JobKind;
  inputs: string[];
  outputDir: string;
  options: unknown;
  status: JobStatus;
}

export interface Intent {
  route: string;
  edit?: string | null;
}

export interface AppPrefs {
  parallelJobs: number | null;
  hardwareEncoding: boolean;
}

/** What app_prefs and set_app_prefs answer: the stored preferences and the number automatic stands for. */
export interface AppPrefsReply extends AppPrefs {
  autoParallelJobs: number;
}

export type ModelId = "speechStandard" | "speechBetter" | "background" | "faces" | "upscale" | "assistant";

export interface ModelStatus {
  id: ModelId;
  bytes: number;
  installed: boolean;
}

export interface MediaInfo {
  duration: number | null;
  size: number | null;
  container: string;
  video: { codec: string; width: number; height: number; fps: number | null } | null;
  audio: { codec: string; channels: number; sampleRate: number } | null;
}

export interface CompressEstimate {
  estBytes: number;
  sourceBytes: number;
  width: number;
  height: number;
  fps: number;
  videoKbps: number;
  audioKbps: number;
  downscaled: boolean;
}

export interface FormField {
  name: string;
  kind: "text" | "checkbox" | "radio" | "choice";
  value: string;
  options: string[];
  page: number;
}

export interface Shortcuts {
  image: string;
  text: string;
  record: string;
  color: string;
}

export interface CaptureSettings {
  shortcuts: Shortcuts;
  delay: number;
  screenshotDir: string;
  ocrLanguages: string[];
  autostartInitialized: boolean;
  trayNoticeShown: boolean;
}

/** [accelerator, registered] */
export type ShortcutStatus = [string, boolean];

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CapturedWindow {
  title: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CaptureShot {
  index: number;
  x: number;
  y: number;
  width: number;
  height: number;
  image: string;
  windows: CapturedWindow[];
}

export type CaptureMode = "image" | "text" | "color" | "record" | "gif" | "pick" | "scroll";

export type PreviewInfo =
  | { kind: "image"; path: string; width: number; height: number }
  | { kind: "text"; text: string }
  | { kind: "color"; hex: string }
  | { kind: "video"; path: string }
  | { kind: "error"; message: string }
  | { kind: "notice"; message: string; action: string | null };

export type PreviewAction = "close" | "copy" | "edit" | "delete" | "open";

// The recorder's records are read by the recorder screens; the bridge passes
// them through untouched.
export type RecordOptions = Record<string, unknown>;
export type RecorderSources = Record<string, unknown>;
export type Timeline = Record<string, unknown>;
