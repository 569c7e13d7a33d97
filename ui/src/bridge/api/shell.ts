import { call, listenEvent } from "../call";
import { pathsAnswer, type OpenDialogOptions } from "../pickers.logic";
import { transport, type Unlisten } from "../transport";

export { isShell, type Unlisten } from "../transport";

// Names under which the shell's own facilities are called. They go through the
// same channel as the program's commands; the shell checks them against its
// grant table by these full names.
export const SHELL = {
  dialogOpen: "plugin:dialog|open",
  openUrl: "plugin:opener|open_url",
  revealItem: "plugin:opener|reveal_item_in_dir",
  appVersion: "plugin:app|version",
  windowShow: "plugin:window|show",
  windowHide: "plugin:window|hide",
  windowSetFocus: "plugin:window|set_focus",
  windowMinimize: "plugin:window|minimize",
  windowUnminimize: "plugin:window|unminimize",
  windowClose: "plugin:window|close",
  windowStartDragging: "plugin:window|start_dragging",
  windowSetTheme: "plugin:window|set_theme",
  updaterCheck: "plugin:updater|check",
  updaterDownloadAndInstall: "plugin:updater|download_and_install",
  processRestart: "plugin:process|restart",
  availableMonitors: "plugin:window|available_monitors",
  globalShortcutRegister: "plugin:global-shortcut|register",
  globalShortcutUnregister: "plugin:global-shortcut|unregister",
} as const;

// Presses and releases of the desktop-wide shortcuts the page holds.
const GLOBAL_SHORTCUT_EVENT = "global-shortcut://event";

export interface ShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

// The updater's progress while it downloads, sent to the window that asked.
export const UPDATER_PROGRESS_EVENT = "updater://progress";

/** A newer version the maker offers; `rid` is the shell's handle for installing it. */
export interface UpdateOffer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

// Events the shell sends for files dragged onto the current window.
export const DRAG_EVENTS = {
  enter: "drag://enter",
  over: "drag://over",
  drop: "drag://drop",
  leave: "drag://leave",
} as const;

export function openDialog(options: OpenDialogOptions): Promise<unknown> {
  return call<unknown>(SHELL.dialogOpen, { options });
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

/**
 * Turns a local file path the native side allowed into an address the page's media
 * player opens itself, reading only the byte ranges it plays.
 */
export function mediaUrl(path: string): string {
  return transport ? transport.mediaUrl(path) : "";
}

/** A window command, always about the window this page runs in. */
function ownWindow(cmd: string): () => Promise<null> {
  return () => call<null>(cmd, { label: windowLabel() });
}

/**
 * Downloads and installs the offered update, passing on its progress events;
 * settles when the shell answers (rejecting with its error text).
 */
async function downloadAndInstall(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void> {
  // Listening first: the first events may come before the call's answer.
  const off = listenEvent<DownloadEvent>(UPDATER_PROGRESS_EVENT, onEvent);
  try {
    await call<null>(SHELL.updaterDownloadAndInstall, { rid: offer.rid });
  } finally {
    off();
  }
}

/**
 * Registers a desktop-wide shortcut whose presses and releases reach `handler`;
 * the returned function removes it. Rejects when the keys cannot be had.
 */
async function registerShortcut(accelerator: string, handler: (state: ShortcutEvent["state"]) => void): Promise<Unlisten> {
  // Listening first: a press may come before the registration's answer.
  const off = listenEvent<ShortcutEvent>(GLOBAL_SHORTCUT_EVENT, (event) => {
    if (event?.shortcut === accelerator) handler(event.state);
  });
  try {
    await call<null>(SHELL.globalShortcutRegister, { shortcuts: [accelerator] });
  } catch (failure) {
    off();
    throw failure;
  }
  return () => {
    off();
    void call<null>(SHELL.globalShortcutUnregister, { shortcuts: [accelerator] }).catch(() => {});
  };
}

/** The shell's own facilities the screens use directly. */
export const shell = {
  appVersion: () => call<string>(SHELL.appVersion),
  openUrl: (url: string) => call<null>(SHELL.openUrl, { url }),
  revealItem: (path: string) => call<null>(SHELL.revealItem, { path }),
  /** The newer version on offer, or null when this one is the latest. */
  checkForUpdate: () => call<UpdateOffer | null>(SHELL.updaterCheck),
  downloadAndInstall,
  /** Ends the program and starts it again. */
  restart: () => call<null>(SHELL.processRestart),
  /** The monitors as the shell lists them; the caller reads the answer. */
  availableMonitors: () => call<unknown>(SHELL.availableMonitors),
  registerShortcut,
  window: {
    show: ownWindow(SHELL.windowShow),
    hide: ownWindow(SHELL.windowHide),
    setFocus: ownWindow(SHELL.windowSetFocus),
    minimize: ownWindow(SHELL.windowMinimize),
    unminimize: ownWindow(SHELL.windowUnminimize),
    close: ownWindow(SHELL.windowClose),
    startDragging: ownWindow(SHELL.windowStartDragging),
    /** The look of what the shell's toolkit draws itself, such as an open drop-down list; null follows the desktop. */
    setTheme: (theme: "light" | "dark" | null) => call<null>(SHELL.windowSetTheme, { label: windowLabel(), value: theme }),
  },
};
