import { IMAGE_FILTER } from "../../bridge/pickers.logic";
import { extensionOf } from "../../tool/toolPage.logic";
import type { FillSpec } from "./fill.logic";
import { spotAt } from "./spots.logic";
import { wholeAtLeast, wholeNumber } from "./typedNumbers.logic";
import type { TextKey } from "../../texts/catalogue";

// The PDF screen's operations, the options each starts with, and the check
// that keeps Start disabled until the options are complete.

const PDF = ["pdf"] as const;
export const PICTURES = ["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "avif", "heic", "heif"] as const;
const PDF_AND_PICTURES = [...PDF, ...PICTURES] as const;
const PDF_OR_TEXT = ["pdf", "txt", "md"] as const;

export interface PdfOperation {
  id: string;
  op: string;
  accept: readonly string[];
  ordered: boolean;
}

const operation = <I extends string>(id: I, op: string, accept: readonly string[], ordered = false) => ({ id, op, accept, ordered });

/** Grid order. */
export const PDF_OPERATIONS = [
  operation("merge", "merge", PDF, true),
  operation("split", "split", PDF),
  operation("compress", "compress", PDF),
  operation("pages", "pages", PDF),
  operation("toImages", "toImages", PDF),
  operation("fromImages", "fromImages", PICTURES, true),
  operation("protect", "protect", PDF),
  operation("unlock", "unlock", PDF),
  operation("ocr", "ocr", PDF_AND_PICTURES),
  operation("number", "stamp", PDF),
  operation("watermark", "stamp", PDF),
  operation("sign", "stamp", PDF),
  operation("fill", "fill", PDF),
  operation("toWord", "toOffice", PDF),
  operation("toExcel", "toSheet", PDF),
  operation("toPowerPoint", "toSlides", PDF),
  operation("pdfa", "toPdfa", PDF),
  operation("summarize", "summarize", PDF_OR_TEXT),
  operation("translate", "translate", PDF_OR_TEXT),
  operation("scan", "scan", PICTURES, true),
  operation("redact", "redact", PDF),
  operation("crop", "crop", PDF),
  operation("repair", "repair", PDF),
  operation("compare", "compare", PDF, true),
] as const satisfies readonly PdfOperation[];

export type PdfOpId = (typeof PDF_OPERATIONS)[number]["id"];

export function pdfOperation(id: PdfOpId): PdfOperation {
  return PDF_OPERATIONS.find((o) => o.id === id)!;
}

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

export type SplitMode = { kind: "every" } | { kind: "everyN"; n: number | null } | { kind: "ranges"; ranges: string };

export interface PageEdit {
  page: number;
  rotate: number;
}

/** The options object of one operation, as it is sent (an unset field is absent). */
export interface PdfOptions {
  op: string;
  card?: StampCard;
  mode?: SplitMode;
  level?: "high" | "medium" | "low";
  dpi?: number;
  pages?: PageEdit[];
  format?: string;
  password?: string;
  languages?: string[];
  alsoText?: boolean;
  spec?: StampSpec | FillSpec;
  length?: "short" | "detailed";
  to?: string;
  terms?: string[];
  margins?: number[];
  libreofficePath?: string;
}

const OCR_LANGUAGES = ["eng", "amh"];

/** The options an operation starts with, fresh on every call. */
export function defaultPdfOptions(id: PdfOpId): PdfOptions {
  const op = pdfOperation(id).op;
  switch (id) {
    case "split":
      return { op, mode: { kind: "every" } };
    case "compress":
      return { op, level: "medium" };
    case "pages":
      return { op, pages: [] };
    case "toImages":
      return { op, format: "png", dpi: 150 };
    case "protect":
    case "unlock":
      return { op, password: "" };
    case "ocr":
      return { op, languages: [...OCR_LANGUAGES], alsoText: false };
    case "scan":
      return { op, languages: [...OCR_LANGUAGES] };
    case "number":
      return { op, card: "number", spec: { pageNumbers: { position: "bottomCenter", format: "{n}", start: 1, skipFirst: false } } };
    case "watermark":
      return { op, card: "watermark", spec: { watermark: { text: "", opacity: 0.15 } } };
    case "sign":
      return { op, card: "sign", spec: { signature: { image: "", page: 0, x: 0.62, y: 0.82, width: 0.25 } } };
    case "fill":
      return { op, spec: { values: {}, texts: [] } };
    case "toWord":
      return { op, format: "docx" };
    case "toExcel":
      return { op, format: "xlsx" };
    case "summarize":
      return { op, length: "short" };
    case "translate":
      return { op, to: "English" };
    case "redact":
      return { op, terms: [] };
    case "crop":
      return { op, margins: [5, 5, 5, 5] };
    default:
      return { op };
  }
}

/** The operations whose choices stay as the user left them when the operation is opened again. */
const REMEMBERED: readonly PdfOpId[] = ["ocr", "scan"];

export function remembersOptions(id: PdfOpId): boolean {
  return REMEMBERED.includes(id);
}

/** The options an operation opens with: the ones left last time where it keeps them, else its defaults. */
export function openingOptions(id: PdfOpId, left: Partial<Record<PdfOpId, PdfOptions>>): PdfOptions {
  const kept = remembersOptions(id) ? left[id] : undefined;
  return kept ?? defaultPdfOptions(id);
}

/** What Start sends: PDF to Word also names the LibreOffice the user chose, when there is one. */
export function pdfOptionsToSend(id: PdfOpId, options: PdfOptions, libreofficePath: string | null): PdfOptions {
  return id === "toWord" && libreofficePath !== null ? { ...options, libreofficePath } : options;
}

const blank = (text: string | undefined) => (text ?? "").trim() === "";
const countOf = (files: readonly string[]) => files.length;

function stampReason(spec: StampSpec): TextKey | null {
  if (spec.pageNumbers && !spec.pageNumbers.format.includes("{n}")) return "pdf.stamp.needN";
  if ((spec.header !== undefined && blank(spec.header)) || (spec.footer !== undefined && blank(spec.footer))) return "pdf.stamp.needText";
  if (spec.watermark && blank(spec.watermark.text)) return "pdf.stamp.needText";
  if (spec.signature && spec.signature.image === "") return "pdf.stamp.needSignature";
  return null;
}

function fillReason(spec: FillSpec, files: readonly string[]): TextKey | null {
  if (countOf(files) > 1) return "pdf.onlyOne";
  if (countOf(files) === 0) return "pdf.pickOne";
  const images = spec.images ?? [];
  const shapes = spec.shapes ?? [];
  if (Object.keys(spec.values).length + spec.texts.length + images.length + shapes.length === 0) return "pdf.fill.nothing";
  if (images.some((i) => i.path === "")) return "pdf.fill.needPicture";
  if (shapes.some((s) => s.x + s.w > 1 || s.y + s.h > 1)) return "pdf.fill.offPage";
  if (spec.texts.some((t) => blank(t.text))) return "pdf.stamp.needText";
  return null;
}

const marginOk = (m: number) => Number.isFinite(m) && m >= 0 && m <= 45;

/** Why Start must wait (the key of a sentence shown beside Start), or null when the options are complete. */
export function validatePdfOptions(options: PdfOptions, files: readonly string[], confirmation: string): TextKey | null {
  switch (options.op) {
    case "fill":
      return fillReason(options.spec as FillSpec, files);
    case "stamp":
      return stampReason(options.spec as StampSpec);
    case "split": {
      const mode = options.mode!;
      if (mode.kind === "everyN" && !(typeof mode.n === "number" && Number.isFinite(mode.n) && mode.n >= 1)) return "pdf.needPagesPerFile";
      if (mode.kind === "ranges" && blank(mode.ranges)) return "pdf.needRanges";
      return null;
    }
    case "pages":
      if (countOf(files) > 1) return "pdf.onlyOne";
      return (options.pages ?? []).length === 0 ? "pdf.pickOne" : null;
    case "protect":
      if (!options.password) return "pdf.needPassword";
      if (confirmation === "") return "pdf.needConfirmation";
      return confirmation !== options.password ? "pdf.mismatch" : null;
    case "unlock":
      return options.password ? null : "pdf.needPassword";
    case "ocr":
    case "scan":
      return (options.languages ?? []).length === 0 ? "pdf.ocrNoLang" : null;
    case "redact":
      return (options.terms ?? []).some((t) => !blank(t)) ? null : "pdf.redact.needTerms";
    case "crop": {
      const [top = Number.NaN, right = Number.NaN, bottom = Number.NaN, left = Number.NaN] = options.margins ?? [];
      if (![top, right, bottom, left].every(marginOk) || top + bottom >= 90 || right + left >= 90) return "pdf.crop.range";
      return null;
    }
    case "compare":
      return countOf(files) === 2 ? null : "pdf.compare.two";
    case "merge":
      return countOf(files) >= 2 ? null : "pdf.mergeTwo";
    default:
      return null;
  }
}

/**
 * True when the file is of a kind a signature or a placed picture can be: the
 * picture dialog offers only those, but a name typed into it can be anything.
 */
export function isPlacedPicture(path: string): boolean {
  return IMAGE_FILTER.extensions.includes(extensionOf(path));
}

/** True when a file's extension is one the operation accepts. */
export function opAccepts(id: PdfOpId, path: string): boolean {
  return pdfOperation(id).accept.includes(extensionOf(path));
}

// Form pieces.

/** Redaction terms from the text area: one per line, at most 50 lines, blank lines kept. */
export function termsOf(text: string): string[] {
  return text.split(/\r\n|\n|\r/).slice(0, 50);
}

/** Start of page numbering: the whole part, 0 when not a number or negative, at most 100000. */
export function numberStart(typed: string): number {
  const n = wholeNumber(typed);
  if (n === null || n < 0) return 0;
  return Math.min(n, 100000);
}

/** A signature's page from its number field: the whole part, at least 2 (2 when not a number). */
export function signaturePage(typed: string): number {
  return wholeAtLeast(typed, 2);
}

export const PAGE_NUMBER_STYLES = ["{n}", "Page {n}", "Page {n} of {total}", "{n} / {total}", "- {n} -"] as const;
export const PAGE_NUMBER_POSITIONS = ["bottomCenter", "bottomRight", "bottomLeft", "topCenter", "topRight", "topLeft"] as const;

/** How a number style looks on page 3 of 12. */
export function styleExample(style: string): string {
  return style.replaceAll("{n}", "3").replaceAll("{total}", "12");
}

export const SIGNATURE_SPOTS = [
  { id: "bottomRight", x: 0.62, y: 0.82 },
  { id: "bottomLeft", x: 0.08, y: 0.82 },
  { id: "bottomCenter", x: 0.375, y: 0.82 },
  { id: "middleRight", x: 0.62, y: 0.45 },
  { id: "topRight", x: 0.62, y: 0.06 },
] as const;

/** The spot a signature stands on; a place no spot names shows as bottom right. */
export function signatureSpotOf(x: number, y: number): string {
  return spotAt(SIGNATURE_SPOTS, x, y) ?? "bottomRight";
}

export const TRANSLATION_TARGETS = [
  "English", "Amharic", "Arabic", "Chinese", "Dutch", "French", "German", "Hindi", "Indonesian", "Italian",
  "Japanese", "Korean", "Polish", "Portuguese", "Russian", "Spanish", "Swahili", "Turkish", "Ukrainian", "Vietnamese",
] as const;

/** The languages after ticking or unticking one: a ticked code goes to the end. */
export function toggleLanguage(languages: readonly string[], code: string, on: boolean): string[] {
  const rest = languages.filter((l) => l !== code);
  return on ? [...rest, code] : rest;
}
