import { Hash } from "lucide-react";
import { contrastOf, stepRadius } from "../history.logic";
import type { DrawingTool } from "./tool";

const STEP_FAMILIES = "system-ui, sans-serif";

// A filled disc with the step's number on it.
export const stepTool: DrawingTool = {
  icon: Hash,
  gesture: "place",
  draw(ctx, shape, at) {
    const radius = stepRadius(shape.width);
    ctx.beginPath();
    ctx.arc(at.x, at.y, radius, 0, Math.PI * 2);
    ctx.fill();
    ctx.font = `700 ${1.1 * radius}px ${STEP_FAMILIES}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillStyle = contrastOf(shape.color);
    ctx.fillText(String(shape.n ?? 1), at.x, at.y + 1);
  },
};
