import { EyeOff } from "lucide-react";
import type { Rect } from "../../../../bridge/api/capture";
import { rectBetween } from "../../../../shared/rect.logic";
import { blurBlock } from "../history.logic";
import type { DrawingTool } from "./tool";

/**
 * Replaces a region with flat blocks: the region as drawn so far is shrunk
 * into a scratch surface and stretched back without smoothing.
 */
export function pixelate(ctx: CanvasRenderingContext2D, r: Rect, block: number): void {
  const x = Math.round(r.x);
  const y = Math.round(r.y);
  const width = Math.round(r.width);
  const height = Math.round(r.height);
  if (width < 2 || height < 2) return;
  const scratch = document.createElement("canvas");
  scratch.width = Math.max(1, Math.ceil(width / block));
  scratch.height = Math.max(1, Math.ceil(height / block));
  const small = scratch.getContext("2d");
  if (!small) return;
  small.drawImage(ctx.canvas, x, y, width, height, 0, 0, scratch.width, scratch.height);
  ctx.save();
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(scratch, 0, 0, scratch.width, scratch.height, x, y, width, height);
  ctx.restore();
}

export const blurTool: DrawingTool = {
  icon: EyeOff,
  gesture: "drag",
  draw(ctx, _shape, from, to) {
    const r = rectBetween(from, to);
    pixelate(ctx, r, blurBlock(r));
  },
};
