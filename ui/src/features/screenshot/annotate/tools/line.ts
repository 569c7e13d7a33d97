import { Minus } from "lucide-react";
import { strokePath, type DrawingTool } from "./tool";

export const lineTool: DrawingTool = {
  icon: Minus,
  gesture: "drag",
  draw(ctx, _shape, from, to) {
    strokePath(ctx, [from, to]);
  },
};
