import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// Screen captures and the preview window. Field names are the wire names.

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

export const captureApi = {
  captureStart: (mode: CaptureMode) => call<null>("capture_start", { mode }),
  captureInfo: (index: number) => call<[CaptureMode, CaptureShot]>("capture_info", { index }),
  captureFinish: (index: number, rect: Rect) => call<null>("capture_finish", { index, rect }),
  captureCancel: () => call<null>("capture_cancel"),
  previewInfo: () => call<PreviewInfo | null>("preview_info"),
  previewAction: (action: PreviewAction) => call<null>("preview_action", { action }),
  saveAnnotated: (original: string, pngBase64: string) => call<string>("save_annotated", { original, pngBase64 }),
  imageDataUrl: (path: string) => call<string>("image_data_url", { path }),
};

/** A press made while the overlay was still hidden and where its button came up, in desktop pixels. */
export interface HeldGesture {
  /** As pointer events number the buttons: 0 the main one, 2 the secondary one. */
  button: number;
  from: { x: number; y: number };
  to: { x: number; y: number };
}

/** What the native side held for this overlay while it was still hidden. */
export interface HeldInput {
  escape: boolean;
  gesture: HeldGesture | null;
}

/** Escape or a press given while the overlay was hidden; a press comes once the overlay shows. */
export function onHeldInput(handler: (held: HeldInput) => void): Unlisten {
  return listenEvent<HeldInput>("capture://held-input", handler);
}

/** The area the user picked on the overlay for a recording, in physical pixels. */
export function onAreaPicked(handler: (area: Rect) => void): Unlisten {
  return listenEvent<Rect>("capture://picked", handler);
}

/** A new result for the preview window to show. */
export function onPreviewUpdate(handler: (info: PreviewInfo) => void): Unlisten {
  return listenEvent<PreviewInfo>("preview://update", handler);
}
