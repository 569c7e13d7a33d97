// The image screen's options, presets, crop geometry and naming.
import { nameJobOperations, textOption, type JobOptionFields } from "../../tool/toolPage.logic";

export type ImageFormat = "jpg" | "png" | "webp" | "avif" | "bmp" | "tiff" | "ico" | "pdf";
export type FitMode = "contain" | "cover" | "stretch";
export type ResizeMode = "none" | "percent" | "max" | "exact";
export type Position = "bottomRight" | "bottomLeft" | "topRight" | "topLeft" | "center";
export type PdfMode = "perImage" | "combined";

export type Resize =
  | { mode: "none" }
  | { mode: "percent"; percent: number }
  | { mode: "max"; width?: number; height?: number }
  | { mode: "exact"; width: number; height: number; fit: FitMode };

/** Shares 0 to 1 of the picture's width and height, from its top-left corner. */
export interface CropBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type TextWatermark = { kind: "text"; text: string; size: number; opacity: number; position: Position; color: string };
export type LogoWatermark = { kind: "image"; path: string; size: number; opacity: number; position: Position };
export type Watermark = TextWatermark | LogoWatermark;

export interface ImageOptions {
  format: ImageFormat;
  quality: number;
  resize: Resize;
  background: string;
  pdfMode: PdfMode;
  autoOrient: boolean;
  keepMetadata: boolean;
  rotate?: number;
  flipH?: boolean;
  flipV?: boolean;
  crop?: CropBox;
  upscale?: 2 | 4;
  blurFaces?: boolean;
  removeBackground?: boolean;
  watermark?: Watermark;
  rename?: string;
}

export const INITIAL_IMAGE_OPTIONS: ImageOptions = {
  format: "webp",
  quality: 85,
  resize: { mode: "none" },
  background: "#ffffff",
  pdfMode: "perImage",
  autoOrient: true,
  keepMetadata: false,
};

export const IMAGE_FORMATS: readonly ImageFormat[] = ["jpg", "png", "webp", "avif", "bmp", "tiff", "ico", "pdf"];
const QUALITY_FORMATS: readonly ImageFormat[] = ["jpg", "webp", "avif", "pdf"];
const OPAQUE_FORMATS: readonly ImageFormat[] = ["jpg", "bmp", "pdf"];
const METADATA_FORMATS: readonly ImageFormat[] = ["jpg", "png", "webp", "avif"];
export const IMAGE_ACCEPT = ["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "ico", "avif", "heic", "heif"] as const;
export const RESIZE_MODES: readonly ResizeMode[] = ["none", "percent", "max", "exact"];
export const FIT_MODES: readonly FitMode[] = ["contain", "cover", "stretch"];
export const PDF_MODES: readonly PdfMode[] = ["perImage", "combined"];
export const POSITIONS: readonly Position[] = ["bottomRight", "bottomLeft", "topRight", "topLeft", "center"];

export const hasQuality = (format: ImageFormat) => QUALITY_FORMATS.includes(format);
export const isOpaque = (format: ImageFormat) => OPAQUE_FORMATS.includes(format);
export const keepsMetadata = (format: ImageFormat) => METADATA_FORMATS.includes(format);

/** Crop ratio chips: a null ratio is free drawing. */
export const CROP_RATIOS: readonly { label: string; ratio: number | null }[] = [
  { label: "free", ratio: null },
  { label: "1:1", ratio: 1 },
  { label: "4:3", ratio: 4 / 3 },
  { label: "3:2", ratio: 1.5 },
  { label: "16:9", ratio: 16 / 9 },
  { label: "9:16", ratio: 9 / 16 },
];

export type ImagePreset = "web" | "email" | "print";
export const IMAGE_PRESET_ORDER: readonly ImagePreset[] = ["web", "email", "print"];

type PresetFields = Pick<ImageOptions, "format" | "quality" | "resize">;
export const imagePresets: Readonly<Record<ImagePreset, PresetFields>> = {
  web: { format: "webp", quality: 80, resize: { mode: "none" } },
  email: { format: "jpg", quality: 80, resize: { mode: "max", width: 1600, height: 1600 } },
  print: { format: "tiff", quality: 100, resize: { mode: "none" } },
};

/** A preset copies its fields over the options and keeps the others. */
export function applyImagePreset(options: ImageOptions, name: ImagePreset): ImageOptions {
  const preset = imagePresets[name];
  return { ...options, format: preset.format, quality: preset.quality, resize: { ...preset.resize } };
}

function sameResize(a: Resize, b: Resize): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...keys].every((key) => (a as Record<string, unknown>)[key] === (b as Record<string, unknown>)[key]);
}

/** The first preset whose application would leave the options as they are. */
export function activeImagePreset(options: ImageOptions): ImagePreset | null {
  return (
    IMAGE_PRESET_ORDER.find((name) => {
      const preset = imagePresets[name];
      return preset.format === options.format && preset.quality === options.quality && sameResize(preset.resize, options.resize);
    }) ?? null
  );
}

export const resizeDefaults: Readonly<Record<ResizeMode, Resize>> = {
  none: { mode: "none" },
  percent: { mode: "percent", percent: 50 },
  max: { mode: "max", width: 1920, height: 1920 },
  exact: { mode: "exact", width: 1080, height: 1080, fit: "contain" },
};

/** A size field's value: the whole part of the typed number, at least 1; nothing when the field is empty. */
export function sizeFieldValue(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const typed = Number(text);
  if (!Number.isFinite(typed)) return undefined;
  return Math.max(1, Math.trunc(typed));
}

/** Turning by ±90 degrees, kept within 0 to 270. */
export function turned(rotate: number | undefined, by: number): number {
  return ((((rotate ?? 0) + by) % 360) + 360) % 360;
}

export const WHOLE_PICTURE: CropBox = { x: 0, y: 0, w: 1, h: 1 };

/** The turn and flips an image job applies after its crop. */
export interface Turn {
  rotate: number;
  flipH: boolean;
  flipV: boolean;
}

export const turnOf = (options: Pick<ImageOptions, "rotate" | "flipH" | "flipV">): Turn => ({
  rotate: turned(options.rotate, 0),
  flipH: options.flipH === true,
  flipV: options.flipV === true,
});

export const isTurned = (turn: Turn) => turn.rotate !== 0 || turn.flipH || turn.flipV;

// A quarter turn clockwise: the left edge becomes the top edge.
const quarterTurn = (b: CropBox): CropBox => ({ x: 1 - b.y - b.h, y: b.x, w: b.h, h: b.w });
const quarterTurns = (b: CropBox, count: number): CropBox =>
  Array.from({ length: count }).reduce<CropBox>((box) => quarterTurn(box), b);
const flipped = (b: CropBox, turn: Turn): CropBox => ({
  x: turn.flipH ? 1 - b.x - b.w : b.x,
  y: turn.flipV ? 1 - b.y - b.h : b.y,
  w: b.w,
  h: b.h,
});

/** Where a crop box of the picture as loaded lies on the picture turned and flipped as `turn` says. */
export function boxOnTurned(box: CropBox, turn: Turn): CropBox {
  return flipped(quarterTurns(box, turn.rotate / 90), turn);
}

/** The crop box of the picture as loaded that lies at `box` on the turned and flipped picture. */
export function boxOnOriginal(box: CropBox, turn: Turn): CropBox {
  return quarterTurns(flipped(box, turn), (4 - turn.rotate / 90) % 4);
}

/** The box of the given width-to-height ratio centred on a picture of the given aspect. */
export function centredCrop(ratio: number, aspect: number): CropBox {
  if (ratio > aspect) {
    const h = aspect / ratio;
    return { x: 0, y: (1 - h) / 2, w: 1, h };
  }
  const w = ratio / aspect;
  return { x: (1 - w) / 2, y: 0, w, h: 1 };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export interface Point {
  x: number;
  y: number;
}

export interface CropDrag {
  kind: "move" | "new";
  start: Point;
  box: CropBox;
}

/** The point as shares of the shown picture, kept inside it. */
export function sharePoint(clientX: number, clientY: number, rect: { left: number; top: number; width: number; height: number }): Point {
  return {
    x: clamp((clientX - rect.left) / Math.max(1, rect.width), 0, 1),
    y: clamp((clientY - rect.top) / Math.max(1, rect.height), 0, 1),
  };
}

/**
 * A press inside the current box moves it; a press elsewhere draws a new one.
 * A box over the whole picture cannot move, so a press on it draws anew:
 * otherwise the first crop, which covers everything, could never be drawn.
 */
export function startDrag(point: Point, box: CropBox): CropDrag {
  const inside = point.x >= box.x && point.x <= box.x + box.w && point.y >= box.y && point.y <= box.y + box.h;
  const movable = box.w < 1 || box.h < 1;
  return { kind: inside && movable ? "move" : "new", start: point, box };
}

/** The box while the pointer is at `point`; null when a new box is still too small to keep. */
export function dragBox(drag: CropDrag, point: Point, ratio: number | null, aspect: number): CropBox | null {
  const dx = point.x - drag.start.x;
  const dy = point.y - drag.start.y;
  if (drag.kind === "move") {
    const { w, h } = drag.box;
    return { x: clamp(drag.box.x + dx, 0, 1 - w), y: clamp(drag.box.y + dy, 0, 1 - h), w, h };
  }
  const w = Math.abs(dx);
  const h = ratio === null ? Math.abs(dy) : Math.min((w * aspect) / ratio, 1);
  const x = clamp(Math.min(drag.start.x, point.x), 0, 1);
  const y = clamp(point.y >= drag.start.y ? drag.start.y : drag.start.y - h, 0, 1);
  const box = { x, y, w: Math.min(w, 1 - x), h: Math.min(h, 1 - y) };
  return box.w > 0.01 && box.h > 0.01 ? box : null;
}

// Characters no file name may hold on the systems the outputs travel to.
const UNSAFE_NAME_CHARS = new Set(["<", ">", ":", '"', "/", "\\", "|", "?", "*"]);

function safeNameChar(char: string): string {
  return UNSAFE_NAME_CHARS.has(char) || char.charCodeAt(0) < 32 ? "_" : char;
}

/** The output name a rename pattern gives the file at `index` of a batch of `count`. */
export function renamePreview(pattern: string, name: string, index: number, count: number): string {
  const digits = String(Math.max(count, 1)).length;
  const filled = pattern.replaceAll("{name}", name).replaceAll("{n}", String(index + 1).padStart(digits, "0"));
  const cleaned = Array.from(filled, safeNameChar)
    .join("")
    .trim()
    .replace(/\.+$/, "");
  return cleaned === "" ? name : cleaned;
}

export const DEFAULT_RENAME = "{name}-{n}";

export function watermarkFor(kind: "text"): TextWatermark;
export function watermarkFor(kind: "image"): LogoWatermark;
export function watermarkFor(kind: Watermark["kind"]): Watermark;
export function watermarkFor(kind: Watermark["kind"]): Watermark {
  return kind === "text"
    ? { kind: "text", text: "", size: 4, opacity: 0.6, position: "bottomRight", color: "#ffffff" }
    : { kind: "image", path: "", size: 20, opacity: 0.6, position: "bottomRight" };
}

/** The text key of what the watermark or rename settings still lack. */
export function imageExtrasRule(options: ImageOptions): string | null {
  const mark = options.watermark;
  if (mark?.kind === "text" && mark.text.trim() === "") return "image.watermark.needText";
  if (mark?.kind === "image" && mark.path === "") return "image.watermark.needLogo";
  if (options.rename !== undefined && options.rename.trim() === "") return "image.rename.needPattern";
  return null;
}

export function canStartImage(options: ImageOptions): boolean {
  const resize = options.resize;
  if (resize.mode === "max" && resize.width === undefined && resize.height === undefined) return false;
  return imageExtrasRule(options) === null;
}

/** An image job is named after the format it converts to, as the format's short name reads. */
function imageJobOperation(options: JobOptionFields): string | null {
  return textOption(options, "format")?.toUpperCase() ?? null;
}

nameJobOperations("image", imageJobOperation);
