import type { Rect } from "../../../bridge/api/capture";
import { savedRegion, type AnnotateShape } from "./history.logic";
import { DRAWING_TOOLS } from "./tools";

// Drawing the annotations on a 2D surface of the picture's own size; each
// tool draws its own shapes (tools/).

/** Draws one shape over what the surface holds now. */
export function drawAnnotation(ctx: CanvasRenderingContext2D, shape: AnnotateShape): void {
  const p0 = shape.points[0];
  if (!p0) return;
  const p1 = shape.points[1] ?? p0;
  ctx.save();
  ctx.strokeStyle = shape.color;
  ctx.fillStyle = shape.color;
  ctx.lineWidth = shape.width;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  DRAWING_TOOLS[shape.tool].draw(ctx, shape, p0, p1);
  ctx.restore();
}

/** The picture and every shape, in drawing order, on a cleared surface. */
export function renderAnnotations(ctx: CanvasRenderingContext2D, picture: CanvasImageSource, shapes: readonly AnnotateShape[]): void {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.drawImage(picture, 0, 0);
  for (const shape of shapes) drawAnnotation(ctx, shape);
}

/** Dims everything outside the crop and outlines it with a dashed white line. */
export function drawCropOverlay(ctx: CanvasRenderingContext2D, r: Rect): void {
  const { width, height } = ctx.canvas;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, width, height);
  ctx.rect(r.x, r.y, r.width, r.height);
  ctx.fillStyle = "rgba(0,0,0,0.5)";
  ctx.fill("evenodd");
  ctx.strokeStyle = "#ffffff";
  ctx.lineWidth = 1;
  ctx.setLineDash([6, 4]);
  ctx.strokeRect(r.x, r.y, r.width, r.height);
  ctx.restore();
}

/** The PNG to save, as base64 without the data-URL prefix: the crop's region, or the whole surface. */
export function croppedPngBase64(canvas: HTMLCanvasElement, crop: Rect | null): string {
  const region = savedRegion(crop);
  let source = canvas;
  if (region) {
    source = document.createElement("canvas");
    source.width = region.width;
    source.height = region.height;
    source.getContext("2d")?.drawImage(canvas, region.x, region.y, region.width, region.height, 0, 0, region.width, region.height);
  }
  const url = source.toDataURL("image/png");
  return url.slice(url.indexOf(",") + 1);
}
