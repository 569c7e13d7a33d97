import type { Rect } from "../../../bridge/api/capture";
import { rectBetween, type Point } from "../../../shared/rect.logic";

// The annotation editor's model: shapes in picture pixels, an undo history of
// whole shape lists, and a crop that stands outside undo and redo.

export const ANNOTATE_TOOLS = ["arrow", "rect", "ellipse", "line", "pen", "highlight", "text", "step", "blur", "crop"] as const;
export type AnnotateTool = (typeof ANNOTATE_TOOLS)[number];

export const ANNOTATE_COLORS = ["#e5484d", "#f5a524", "#30a46c", "#1f6feb", "#8e4ec6", "#111111", "#ffffff"] as const;
export const ANNOTATE_WIDTHS = [2, 4, 8] as const;

export interface AnnotateShape {
  id: number;
  tool: AnnotateTool;
  color: string;
  width: number;
  points: Point[];
  n?: number;
  text?: string;
}

export interface AnnotateHistory {
  past: AnnotateShape[][];
  present: AnnotateShape[];
  future: AnnotateShape[][];
  crop: Rect | null;
}

export const emptyHistory: AnnotateHistory = { past: [], present: [], future: [], crop: null };

export function pushShape(h: AnnotateHistory, shape: AnnotateShape): AnnotateHistory {
  return { past: [...h.past, h.present], present: [...h.present, shape], future: [], crop: h.crop };
}

export function undo(h: AnnotateHistory): AnnotateHistory {
  if (h.past.length === 0) return h;
  return { past: h.past.slice(0, -1), present: h.past[h.past.length - 1]!, future: [h.present, ...h.future], crop: h.crop };
}

export function redo(h: AnnotateHistory): AnnotateHistory {
  if (h.future.length === 0) return h;
  return { past: [...h.past, h.present], present: h.future[0]!, future: h.future.slice(1), crop: h.crop };
}

export function setCrop(h: AnnotateHistory, crop: Rect | null): AnnotateHistory {
  return { ...h, crop };
}

/** What the editor does to its history. */
export type HistoryAction =
  | { type: "push"; shape: AnnotateShape }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "crop"; crop: Rect | null };

export function historyReducer(h: AnnotateHistory, action: HistoryAction): AnnotateHistory {
  switch (action.type) {
    case "push":
      return pushShape(h, action.shape);
    case "undo":
      return undo(h);
    case "redo":
      return redo(h);
    case "crop":
      return setCrop(h, action.crop);
  }
}

/** The number the next step marker gets: one past the highest one drawn now. */
export function nextStepNumber(shapes: readonly AnnotateShape[]): number {
  return 1 + shapes.reduce((max, s) => (s.tool === "step" ? Math.max(max, s.n ?? 0) : max), 0);
}

/** A shape drawn by dragging is kept only when it is more than a click. */
export function isWorthKeeping(shape: AnnotateShape): boolean {
  if (shape.points.length > 2) return true;
  const [a, b] = shape.points;
  if (!a || !b) return false;
  return Math.hypot(b.x - a.x, b.y - a.y) > 3;
}

/** The crop a drag from a to b sets; null (no crop) when the drag is smaller than 4 by 4. */
export function cropFromDrag(a: Point, b: Point): Rect | null {
  const r = rectBetween(a, b);
  return r.width >= 4 && r.height >= 4 ? r : null;
}

/** The picture region a saved file keeps: the crop, rounded, when it is at least 2 by 2. */
export function savedRegion(crop: Rect | null): Rect | null {
  if (!crop || crop.width < 2 || crop.height < 2) return null;
  return { x: Math.round(crop.x), y: Math.round(crop.y), width: Math.round(crop.width), height: Math.round(crop.height) };
}

/** The block size that hides details in a pixelated area: coarser for larger areas, never below 8. */
export function blurBlock(r: Rect): number {
  return Math.max(8, Math.round(Math.min(r.width, r.height) / 8));
}

/** The corners of an arrow's head at p1, pointing away from p0. */
export function arrowHead(p0: Point, p1: Point, width: number): [Point, Point, Point] {
  const length = 6 + 3 * width;
  const angle = Math.atan2(p1.y - p0.y, p1.x - p0.x);
  const corner = (turn: number) => ({
    x: p1.x - length * Math.cos(angle + turn),
    y: p1.y - length * Math.sin(angle + turn),
  });
  return [p1, corner(-Math.PI / 7), corner(Math.PI / 7)];
}

export const textFontSize = (width: number) => 12 + 4 * width;
export const stepRadius = (width: number) => 12 + 2 * width;

/** The colour of what sits on a shape's colour: dark on white, white on everything else. */
export function contrastOf(color: string): string {
  return color === "#ffffff" ? "#111111" : "#ffffff";
}

/** The box behind a text label: 4 pixels of margin to the sides, 3 above. */
export function textBox(at: Point, widestLine: number, lines: number, fontSize: number): Rect {
  return { x: at.x - 4, y: at.y - 3, width: widestLine + 8, height: lines * fontSize * 1.25 + 6 };
}

/** A pointer position on the shown surface, in the picture's own pixels. */
export function toPicturePoint(
  client: Point,
  shown: { left: number; top: number; width: number; height: number },
  surface: { width: number; height: number },
): Point {
  return {
    x: ((client.x - shown.left) / shown.width) * surface.width,
    y: ((client.y - shown.top) / shown.height) * surface.height,
  };
}
