import type { TextKey } from "../../texts/catalogue";
import { blank } from "./formPieces.logic";

// What the page numbers, watermark and signature cards stamp on the pages.

export type StampCard = "number" | "watermark" | "sign";

export interface PageNumbers {
  position: string;
  format: string;
  start: number;
  skipFirst: boolean;
}
export interface Watermark {
  text: string;
  opacity: number;
}
export interface Signature {
  image: string;
  page: number;
  x: number;
  y: number;
  width: number;
}
export interface StampSpec {
  pageNumbers?: PageNumbers;
  header?: string;
  footer?: string;
  watermark?: Watermark;
  signature?: Signature;
}

export interface StampOptions {
  op: "stamp";
  card?: StampCard;
  spec: StampSpec;
}

export function stampReason({ spec }: StampOptions): TextKey | null {
  if (spec.pageNumbers && !spec.pageNumbers.format.includes("{n}")) return "pdf.stamp.needN";
  if ((spec.header !== undefined && blank(spec.header)) || (spec.footer !== undefined && blank(spec.footer))) return "pdf.stamp.needText";
  if (spec.watermark && blank(spec.watermark.text)) return "pdf.stamp.needText";
  if (spec.signature && spec.signature.image === "") return "pdf.stamp.needSignature";
  return null;
}
