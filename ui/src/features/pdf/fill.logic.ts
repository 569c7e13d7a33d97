import { spotAt } from "./spots.logic";
import { numberWithin, wholeAtLeast } from "./typedNumbers.logic";

// The form-filling editor's model: field values, text boxes, pictures and
// shapes, and how typed numbers become the shares and sizes they stand for.

export interface TextBox {
  page: number;
  x: number;
  y: number;
  text: string;
  size: number;
  color: string;
}
export interface ImageBox {
  page: number;
  x: number;
  y: number;
  width: number;
  path: string;
}
export type ShapeKind = "rect" | "ellipse" | "line" | "highlight";
export const SHAPE_KINDS: readonly ShapeKind[] = ["rect", "ellipse", "line", "highlight"];
export interface ShapeBox {
  page: number;
  kind: ShapeKind;
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
  filled: boolean;
  stroke: number;
}
export interface FillSpec {
  values: Record<string, string>;
  texts: TextBox[];
  images?: ImageBox[];
  shapes?: ShapeBox[];
}

export interface FillOptions {
  op: "fill";
  spec: FillSpec;
}

export const TEXT_SPOTS = [
  { id: "topLeft", x: 0.08, y: 0.06 },
  { id: "topCenter", x: 0.4, y: 0.06 },
  { id: "topRight", x: 0.7, y: 0.06 },
  { id: "middleLeft", x: 0.08, y: 0.48 },
  { id: "center", x: 0.4, y: 0.48 },
  { id: "middleRight", x: 0.7, y: 0.48 },
  { id: "bottomLeft", x: 0.08, y: 0.9 },
  { id: "bottomCenter", x: 0.4, y: 0.9 },
  { id: "bottomRight", x: 0.7, y: 0.9 },
] as const;

/** The spot whose place is the box's, else "custom". */
export function textSpotOf(x: number, y: number): string {
  return spotAt(TEXT_SPOTS, x, y) ?? "custom";
}

export const newTextBox = (): TextBox => ({ page: 1, x: 0.08, y: 0.06, text: "", size: 12, color: "#000000" });
export const newImageBox = (): ImageBox => ({ page: 1, x: 0.1, y: 0.1, width: 0.3, path: "" });
export const newShapeBox = (): ShapeBox => ({
  page: 1,
  kind: "rect",
  x: 0.1,
  y: 0.1,
  w: 0.3,
  h: 0.1,
  color: "#dc2626",
  filled: false,
  stroke: 2,
});

/** A page number field: the whole part, at least 1; 1 when not a number. */
export function pageFrom(text: string): number {
  return wholeAtLeast(text, 1);
}

/** A percentage field as a share of the page, 0 to 1 (0 when not a number). */
export function shareFrom(text: string): number {
  return numberWithin(text, 0, 100, 0) / 100;
}

/** A picture's width: a share of at least 1 %. */
export function widthFrom(text: string): number {
  return Math.max(0.01, shareFrom(text));
}

/** A text size in points, 4 to 96; 12 when not a number. */
export function sizeFrom(text: string): number {
  return numberWithin(text, 4, 96, 12);
}

/** A shape's line width in points, 0.25 to 20; 2 when not a number. */
export function strokeFrom(text: string): number {
  return numberWithin(text, 0.25, 20, 2);
}

/** A share as the percentage its field shows, without float noise (0.07 shows 7). */
export function percentOfShare(share: number): number {
  return Math.round(share * 10000) / 100;
}

/** A field's value as the editor shows it: the user's, else the PDF's, else empty. */
export function currentValue(values: Readonly<Record<string, string>>, name: string, read: string | null): string {
  return values[name] ?? read ?? "";
}

/** Replaces the element at index of a list. */
export function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  return list.map((old, i) => (i === index ? item : old));
}

/** Drops the element at index of a list. */
export function removeAt<T>(list: readonly T[], index: number): T[] {
  return list.filter((_, i) => i !== index);
}
