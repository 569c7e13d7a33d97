import type { LucideIcon } from "lucide-react";
import type { Point } from "../../../../shared/rect.logic";
import type { AnnotateShape } from "../history.logic";

/**
 * What a press on the picture does with a tool: drag out a shape between two
 * points, draw freehand, place a mark where it lands, open a text box there,
 * or drag out the crop.
 */
export type Gesture = "drag" | "freehand" | "place" | "type" | "crop";

/** One drawing tool of the editor: its button's icon, its gesture and how its shapes are drawn. */
export interface DrawingTool {
  icon: LucideIcon;
  gesture: Gesture;
  /**
   * Draws one of its shapes from its first point to its second (the first
   * again for a single point); the surface's colour, width and line caps are
   * already the shape's.
   */
  draw(ctx: CanvasRenderingContext2D, shape: AnnotateShape, from: Point, to: Point): void;
}

/** Strokes a path through the points in order. */
export function strokePath(ctx: CanvasRenderingContext2D, points: readonly Point[]): void {
  ctx.beginPath();
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();
}
