import { ArrowUpRight } from "lucide-react";
import { arrowHead } from "../history.logic";
import { lineTool } from "./line";
import type { DrawingTool } from "./tool";

export const arrowTool: DrawingTool = {
  icon: ArrowUpRight,
  gesture: "drag",
  draw(ctx, shape, from, to) {
    lineTool.draw(ctx, shape, from, to);
    const [tip, left, right] = arrowHead(from, to, shape.width);
    ctx.beginPath();
    ctx.moveTo(tip.x, tip.y);
    ctx.lineTo(left.x, left.y);
    ctx.lineTo(right.x, right.y);
    ctx.closePath();
    ctx.fill();
  },
};
