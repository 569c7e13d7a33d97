import { Highlighter } from "lucide-react";
import { strokePath, type DrawingTool } from "./tool";

// A broad, see-through, square-ended stroke over what it marks.
export const highlightTool: DrawingTool = {
  icon: Highlighter,
  gesture: "freehand",
  draw(ctx, shape) {
    ctx.globalAlpha = 0.35;
    ctx.lineWidth = 5 * shape.width;
    ctx.lineCap = "square";
    strokePath(ctx, shape.points);
  },
};
