import type { CaptureMode, CaptureShot, CapturedWindow, Rect } from "../../bridge/api/capture";
import { rectBetween, type Point } from "../../shared/rect.logic";

// Geometry of the capture overlay. The page works in its own CSS pixels; the
// monitor's picture, its window list and the answer are in physical pixels.
// `scale` is physical pixels per page pixel (the monitor's device pixel ratio).

/** A drag this small in both directions was meant as a click. */
export function isClickSized(r: Rect): boolean {
  return r.width < 4 && r.height < 4;
}

/** A page rectangle in the picture's pixels, clamped to the picture. */
export function toShotPixels(r: Rect, scale: number, width: number, height: number): Rect {
  const x0 = Math.max(0, Math.round(r.x * scale));
  const y0 = Math.max(0, Math.round(r.y * scale));
  const x1 = Math.min(width, Math.round((r.x + r.width) * scale));
  const y1 = Math.min(height, Math.round((r.y + r.height) * scale));
  return { x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
}

export function toPagePixels(r: Rect, scale: number): Rect {
  return { x: r.x / scale, y: r.y / scale, width: r.width / scale, height: r.height / scale };
}

/**
 * The topmost window under a point of the picture, clipped to the picture
 * (a maximised window reaches a few pixels past the monitor's edges).
 */
export function windowAt(windows: readonly CapturedWindow[], p: Point, width: number, height: number): CapturedWindow | null {
  const hit = windows.find((w) => w.x <= p.x && p.x < w.x + w.width && w.y <= p.y && p.y < w.y + w.height);
  if (!hit) return null;
  const x = Math.max(0, hit.x);
  const y = Math.max(0, hit.y);
  return { title: hit.title, x, y, width: Math.min(width, hit.x + hit.width) - x, height: Math.min(height, hit.y + hit.height) - y };
}

/** The size label of a highlight: "1280 × 720". */
export function sizeLabel(r: Pick<Rect, "width" | "height">): string {
  return `${r.width} × ${r.height}`;
}

export const MAGNIFIER_SIZE = 150;
export const MAGNIFIER_GAP = 24;
export const MAGNIFIER_ZOOM = 10;

/**
 * Where the magnifier's top-left corner goes: below and right of the pointer,
 * flipped to the other side near the right or bottom edge.
 */
export function magnifierCorner(pointer: Point, pageWidth: number, pageHeight: number): Point {
  const reach = MAGNIFIER_GAP + MAGNIFIER_SIZE;
  return {
    x: pointer.x + reach > pageWidth ? pointer.x - reach : pointer.x + MAGNIFIER_GAP,
    y: pointer.y + reach > pageHeight ? pointer.y - reach : pointer.y + MAGNIFIER_GAP,
  };
}

/** The enlarged picture's offset inside the magnifier, so the pointed pixel sits at its centre. */
export function magnifierOffset(pointer: Point): Point {
  const half = MAGNIFIER_SIZE / 2;
  return { x: -MAGNIFIER_ZOOM * pointer.x + half, y: -MAGNIFIER_ZOOM * pointer.y + half };
}

/** The one picture pixel a colour pick at a page point takes. */
export function pickedPixel(p: Point, scale: number): Rect {
  return { x: Math.floor(p.x * scale), y: Math.floor(p.y * scale), width: 1, height: 1 };
}

/** A desktop point (physical pixels) on the page of the monitor whose picture is `shot`. */
export function desktopToPage(p: Point, shot: Pick<CaptureShot, "x" | "y">, scale: number): Point {
  return { x: (p.x - shot.x) / scale, y: (p.y - shot.y) / scale };
}

export type GestureAnswer = { kind: "cancel" } | { kind: "finish"; rect: Rect };

/**
 * What a press at `from` released at `to` (page pixels, the button as pointer events number it) answers: the
 * secondary button cancels; the colour mode takes the pixel under the press; the others the dragged area, or for a
 * click the window under it, else the whole monitor (in the picture's pixels).
 */
export function gestureAnswer(mode: CaptureMode, button: number, from: Point, to: Point, shot: CaptureShot, scale: number): GestureAnswer {
  if (button === 2) return { kind: "cancel" };
  if (mode === "color") return { kind: "finish", rect: pickedPixel(from, scale) };
  const dragged = rectBetween(from, to);
  if (!isClickSized(dragged)) return { kind: "finish", rect: toShotPixels(dragged, scale, shot.width, shot.height) };
  const clicked = windowAt(shot.windows, { x: from.x * scale, y: from.y * scale }, shot.width, shot.height);
  const rect = clicked ? { x: clicked.x, y: clicked.y, width: clicked.width, height: clicked.height } : { x: 0, y: 0, width: shot.width, height: shot.height };
  return { kind: "finish", rect };
}
