import type { Rect } from "../../../bridge/api/capture";
import { rectBetween } from "../../../shared/rect.logic";
import { arrowHead, blurBlock, contrastOf, savedRegion, stepRadius, textBox, textFontSize, type AnnotateShape } from "./history.logic";

// Drawing the annotations on a 2D surface of the picture's own size.

// Ethiopic letters come from the bundled font; the Windows families stand in where it is missing.
const TEXT_FAMILIES = 'system-ui, "Abyssinica SIL", "Nyala", "Ebrima", sans-serif';
const STEP_FAMILIES = "system-ui, sans-serif";
const LINE_HEIGHT = 1.25;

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

function polyline(ctx: CanvasRenderingContext2D, shape: AnnotateShape) {
  ctx.beginPath();
  shape.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();
}

function drawText(ctx: CanvasRenderingContext2D, shape: AnnotateShape) {
  const at = shape.points[0]!;
  const size = textFontSize(shape.width);
  ctx.font = `600 ${size}px ${TEXT_FAMILIES}`;
  ctx.textBaseline = "top";
  const lines = (shape.text ?? "").split("\n");
  const widest = Math.max(0, ...lines.map((line) => ctx.measureText(line).width));
  const box = textBox(at, widest, lines.length, size);
  ctx.globalAlpha = 0.85;
  ctx.fillStyle = contrastOf(shape.color);
  ctx.fillRect(box.x, box.y, box.width, box.height);
  ctx.globalAlpha = 1;
  ctx.fillStyle = shape.color;
  lines.forEach((line, i) => ctx.fillText(line, at.x, at.y + i * size * LINE_HEIGHT));
}

function drawStep(ctx: CanvasRenderingContext2D, shape: AnnotateShape) {
  const at = shape.points[0]!;
  const radius = stepRadius(shape.width);
  ctx.beginPath();
  ctx.arc(at.x, at.y, radius, 0, Math.PI * 2);
  ctx.fill();
  ctx.font = `700 ${1.1 * radius}px ${STEP_FAMILIES}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillStyle = contrastOf(shape.color);
  ctx.fillText(String(shape.n ?? 1), at.x, at.y + 1);
}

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
  switch (shape.tool) {
    case "rect": {
      const r = rectBetween(p0, p1);
      ctx.strokeRect(r.x, r.y, r.width, r.height);
      break;
    }
    case "ellipse": {
      const r = rectBetween(p0, p1);
      ctx.beginPath();
      ctx.ellipse(r.x + r.width / 2, r.y + r.height / 2, r.width / 2, r.height / 2, 0, 0, Math.PI * 2);
      ctx.stroke();
      break;
    }
    case "line":
    case "arrow": {
      ctx.beginPath();
      ctx.moveTo(p0.x, p0.y);
      ctx.lineTo(p1.x, p1.y);
      ctx.stroke();
      if (shape.tool === "arrow") {
        const [tip, left, right] = arrowHead(p0, p1, shape.width);
        ctx.beginPath();
        ctx.moveTo(tip.x, tip.y);
        ctx.lineTo(left.x, left.y);
        ctx.lineTo(right.x, right.y);
        ctx.closePath();
        ctx.fill();
      }
      break;
    }
    case "pen":
      polyline(ctx, shape);
      break;
    case "highlight":
      ctx.globalAlpha = 0.35;
      ctx.lineWidth = 5 * shape.width;
      ctx.lineCap = "square";
      polyline(ctx, shape);
      break;
    case "text":
      drawText(ctx, shape);
      break;
    case "step":
      drawStep(ctx, shape);
      break;
    case "blur": {
      const r = rectBetween(p0, p1);
      pixelate(ctx, r, blurBlock(r));
      break;
    }
    case "crop":
      break;
  }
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
