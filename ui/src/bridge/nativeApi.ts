import type {
  AppPrefs,
  AppPrefsReply,
  CaptureMode,
  CaptureSettings,
  CaptureShot,
  CompressEstimate,
  FormField,
  Intent,
  Job,
  JobKind,
  JobStatus,
  MediaInfo,
  ModelId,
  ModelStatus,
  PreviewAction,
  PreviewInfo,
  RecordOptions,
  RecorderSources,
  Rect,
  ShortcutStatus,
  Timeline,
} from "../types";
import { IMAGE_FILTER, SUBTITLE_FILTER, pathAnswer, pathsAnswer, type OpenDialogOptions } from "./pickers.logic";
import { DRAG_EVENTS, SHELL } from "./shellCommands";
import { transport, type Unlisten } from "./transport";

export { isShell } from "./transport";
export type { Unlisten } from "./transport";

const NOT_IN_SHELL = "this action is only available in the app";

function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!transport) return Promise.reject(NOT_IN_SHELL);
  return transport.invoke(cmd, args) as Promise<T>;
}

function openDialog(options: OpenDialogOptions): Promise<unknown> {
  return call<unknown>(SHELL.dialogOpen, { options });
}

export const nativeApi = {
  enqueueJobs: (tool: JobKind, inputs: string[], options: unknown, outputDir: string) =>
    call<string[]>("enqueue_jobs", { tool, inputs, options, outputDir }),
  cancelJob: (id: string) => call<boolean>("cancel_job", { id }),
  cancelAll: () => call<null>("cancel_all"),
  listJobs: () => call<Job[]>("list_jobs"),
  expandInputs: (paths: string[], recursive: boolean) => call<string[]>("expand_inputs", { paths, recursive }),
  defaultOutputDir: () => call<string>("default_output_dir"),
  probeMedia: (path: string) => call<MediaInfo>("probe_media", { path }),
  detectLibreoffice: (custom: string | null) => call<string | null>("detect_libreoffice", { custom }),
  installLibreoffice: () => call<string | null>("install_libreoffice"),
  modelStatus: () => call<ModelStatus[]>("model_status"),
  downloadModel: (id: ModelId) => call<null>("download_model", { id }),
  cancelModelDownload: () => call<null>("cancel_model_download"),
  removeModel: (id: ModelId) => call<null>("remove_model", { id }),
  flushCrashReports: (send: boolean) => call<number>("flush_crash_reports", { send }),
  sendErrorReport: (message: string) => call<null>("send_error_report", { message }),
  pdfFormFields: (path: string) => call<FormField[]>("pdf_form_fields", { path }),
  pickSoffice: async () => pathAnswer(await openDialog({ directory: false, multiple: false })),
  pdfThumbnails: (path: string, width: number) => call<string[]>("pdf_thumbnails", { path, width }),
  fileSize: (path: string) => call<number>("file_size", { path }),
  recorderSources: () => call<RecorderSources>("recorder_sources"),
  recorderStart: (options: RecordOptions, outputDir: string) => call<null>("recorder_start", { options, outputDir }),
  recorderPause: () => call<null>("recorder_pause"),
  recorderResume: () => call<null>("recorder_resume"),
  recorderStop: () => call<string>("recorder_stop"),
  recorderTimeline: (path: string) => call<Timeline>("recorder_timeline", { path }),
  captureStart: (mode: CaptureMode) => call<null>("capture_start", { mode }),
  captureInfo: (index: number) => call<[CaptureMode, CaptureShot]>("capture_info", { index }),
  captureFinish: (index: number, rect: Rect) => call<null>("capture_finish", { index, rect }),
  captureCancel: () => call<null>("capture_cancel"),
  previewInfo: () => call<PreviewInfo | null>("preview_info"),
  previewAction: (action: PreviewAction) => call<null>("preview_action", { action }),
  saveAnnotated: (original: string, pngBase64: string) => call<string>("save_annotated", { original, pngBase64 }),
  imageDataUrl: (path: string) => call<string>("image_data_url", { path }),
  snippingToolOwnsPrtscn: () => call<boolean>("snipping_tool_owns_prtscn"),
  openPrtscnSettings: () => call<null>("open_prtscn_settings"),
  captureSettings: () => call<[CaptureSettings, string]>("capture_settings"),
  setCaptureSettings: (settings: CaptureSettings) => call<ShortcutStatus[]>("set_capture_settings", { settings }),
  autostartEnabled: () => call<boolean>("autostart_enabled"),
  setAutostart: (enabled: boolean) => call<boolean>("set_autostart", { enabled }),
  appPrefs: () => call<AppPrefsReply>("app_prefs"),
  setAppPrefs: (prefs: AppPrefs) => call<AppPrefsReply>("set_app_prefs", { prefs }),
  takeIntent: () => call<Intent | null>("take_intent"),
  captureShortcuts: () => call<ShortcutStatus[]>("capture_shortcuts"),
  estimateCompress: (path: string, options: unknown) => call<CompressEstimate>("estimate_compress", { path, options }),
  pickFiles: async () => pathsAnswer(await openDialog({ directory: false, multiple: true })),
  pickImage: async () => pathAnswer(await openDialog({ directory: false, multiple: false, filters: [IMAGE_FILTER] })),
  pickSubtitles: async () =>
    pathAnswer(await openDialog({ directory: false, multiple: false, filters: [SUBTITLE_FILTER] })),
  pickFolder: async () => pathAnswer(await openDialog({ directory: true, multiple: false })),
};

export type NativeApi = typeof nativeApi;

/** Listens to a native event; does nothing (and removes nothing) outside the shell. */
export function listenEvent<T>(event: string, handler: (payload: T) => void): Unlisten {
  if (!transport) return () => {};
  return transport.listen(event, handler as (payload: unknown) => void);
}

export interface JobEventHandlers {
  progress: (id: string, progress: number) => void;
  status: (id: string, status: JobStatus) => void;
}

/** Resolves once both job listeners are registered, with a function that removes both. */
export async function subscribeJobEvents(handlers: JobEventHandlers): Promise<Unlisten> {
  const offProgress = listenEvent<{ id: string; progress: number }>("job://progress", (p) =>
    handlers.progress(p.id, p.progress),
  );
  const offStatus = listenEvent<{ id: string; status: JobStatus }>("job://status", (p) =>
    handlers.status(p.id, p.status),
  );
  return () => {
    offProgress();
    offStatus();
  };
}

export type DragDropEvent =
  | { kind: "enter"; paths: string[] }
  | { kind: "over"; position: { x: number; y: number } }
  | { kind: "drop"; paths: string[]; position: { x: number; y: number } }
  | { kind: "leave" };

interface DragPayload {
  paths?: unknown;
  position?: { x: number; y: number };
}

/** Files dragged onto this window, as the shell reports them. */
export function onDragDrop(handler: (event: DragDropEvent) => void): Unlisten {
  const position = (p: DragPayload | null) => p?.position ?? { x: 0, y: 0 };
  const offs = [
    listenEvent<DragPayload | null>(DRAG_EVENTS.enter, (p) => handler({ kind: "enter", paths: pathsAnswer(p?.paths) })),
    listenEvent<DragPayload | null>(DRAG_EVENTS.over, (p) => handler({ kind: "over", position: position(p) })),
    listenEvent<DragPayload | null>(DRAG_EVENTS.drop, (p) =>
      handler({ kind: "drop", paths: pathsAnswer(p?.paths), position: position(p) }),
    ),
    listenEvent(DRAG_EVENTS.leave, () => handler({ kind: "leave" })),
  ];
  return () => offs.forEach((off) => off());
}

/** The label of the window this page runs in; "main" outside the shell. */
export function windowLabel(): string {
  return transport?.label ?? "main";
}

/** Turns a local file path the native side allowed into an address the page can load. */
export function assetUrl(path: string): string {
  return transport ? transport.assetUrl(path) : "";
}

/** A window command, always about the window this page runs in. */
function ownWindow(cmd: string): () => Promise<null> {
  return () => call<null>(cmd, { label: windowLabel() });
}

/** The shell's own facilities the screens use directly. */
export const shell = {
  appVersion: () => call<string>(SHELL.appVersion),
  openUrl: (url: string) => call<null>(SHELL.openUrl, { url }),
  revealItem: (path: string) => call<null>(SHELL.revealItem, { path }),
  window: {
    show: ownWindow(SHELL.windowShow),
    hide: ownWindow(SHELL.windowHide),
    setFocus: ownWindow(SHELL.windowSetFocus),
    minimize: ownWindow(SHELL.windowMinimize),
    unminimize: ownWindow(SHELL.windowUnminimize),
    close: ownWindow(SHELL.windowClose),
    startDragging: ownWindow(SHELL.windowStartDragging),
  },
};
