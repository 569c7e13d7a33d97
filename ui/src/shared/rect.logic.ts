import type { Rect } from "../bridge/api/capture";

// Rectangles dragged out on a page, as the capture overlay and the picture
// editor both draw them.

export interface Point {
  x: number;
  y: number;
}

/** The rectangle spanned by two corners, in whatever order they came. */
export function rectBetween(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}
