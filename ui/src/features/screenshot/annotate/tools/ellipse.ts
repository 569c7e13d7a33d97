import { Circle } from "lucide-react";
import { rectBetween } from "../../../../shared/rect.logic";
import type { DrawingTool } from "./tool";

export const ellipseTool: DrawingTool = {
  icon: Circle,
  gesture: "drag",
  draw(ctx, _shape, from, to) {
    const r = rectBetween(from, to);
    ctx.beginPath();
    ctx.ellipse(r.x + r.width / 2, r.y + r.height / 2, r.width / 2, r.height / 2, 0, 0, Math.PI * 2);
    ctx.stroke();
  },
};
