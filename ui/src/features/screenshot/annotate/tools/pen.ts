import { Pencil } from "lucide-react";
import { strokePath, type DrawingTool } from "./tool";

export const penTool: DrawingTool = {
  icon: Pencil,
  gesture: "freehand",
  draw(ctx, shape) {
    strokePath(ctx, shape.points);
  },
};
