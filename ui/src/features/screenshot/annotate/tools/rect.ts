import { Square } from "lucide-react";
import { rectBetween } from "../../../../shared/rect.logic";
import type { DrawingTool } from "./tool";

export const rectTool: DrawingTool = {
  icon: Square,
  gesture: "drag",
  draw(ctx, _shape, from, to) {
    const r = rectBetween(from, to);
    ctx.strokeRect(r.x, r.y, r.width, r.height);
  },
};
