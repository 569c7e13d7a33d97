import { compare } from "./ops/compare";
import { compress } from "./ops/compress";
import { crop } from "./ops/crop";
import { fill } from "./ops/fill";
import { fromImages } from "./ops/fromImages";
import { merge } from "./ops/merge";
import { number } from "./ops/number";
import { ocr } from "./ops/ocr";
import { pages } from "./ops/pages";
import { pdfa } from "./ops/pdfa";
import { protect } from "./ops/protect";
import { redact } from "./ops/redact";
import { repair } from "./ops/repair";
import { scan } from "./ops/scan";
import { sign } from "./ops/sign";
import { split } from "./ops/split";
import { summarize } from "./ops/summarize";
import { toExcel } from "./ops/toExcel";
import { toImages } from "./ops/toImages";
import { toPowerPoint } from "./ops/toPowerPoint";
import { toWord } from "./ops/toWord";
import { translate } from "./ops/translate";
import { unlock } from "./ops/unlock";
import { watermark } from "./ops/watermark";
import type { PdfOperation } from "./operation";
import type { TextKey } from "../../texts/catalogue";
import { textFor } from "../../texts/texts.logic";
import { nameJobOperations, textOption, type JobOptionFields } from "../../tool/toolPage.logic";

// The PDF screen's operations, from which the grid, the options each starts with
// and sends, the check that keeps Start disabled and the job list's names are all read.

export {
  isPlacedPicture,
  numberStart,
  signaturePage,
  signatureSpotOf,
  styleExample,
  termsOf,
  toggleLanguage,
} from "./formPieces.logic";

/** Grid order. */
export const PDF_OPERATIONS = [
  merge,
  split,
  compress,
  pages,
  toImages,
  fromImages,
  protect,
  unlock,
  ocr,
  number,
  watermark,
  sign,
  fill,
  toWord,
  toExcel,
  toPowerPoint,
  pdfa,
  summarize,
  translate,
  scan,
  redact,
  crop,
  repair,
  compare,
] as const;

type Operations = (typeof PDF_OPERATIONS)[number];
export type PdfOpId = Operations["id"];
/** The options of one operation, as they are sent (an unset field is absent). */
export type OptionsOf<I extends PdfOpId> = ReturnType<Extract<Operations, { id: I }>["defaults"]>;
export type PdfOptions = OptionsOf<PdfOpId>;

/**
 * Any operation, seen through the options of all of them: the page hands an
 * operation only options its own defaults began, and the engine's operation
 * name tells them apart.
 */
export type AnyPdfOperation = PdfOperation<PdfOpId, PdfOptions>;

const anyOperation = (operation: Operations) => operation as unknown as AnyPdfOperation;

export function pdfOperation(id: PdfOpId): AnyPdfOperation {
  return anyOperation(PDF_OPERATIONS.find((o) => o.id === id)!);
}

/** The options an operation starts with, fresh on every call. */
export function defaultPdfOptions<I extends PdfOpId>(id: I): OptionsOf<I> {
  return pdfOperation(id).defaults() as OptionsOf<I>;
}

export function remembersOptions(id: PdfOpId): boolean {
  return pdfOperation(id).remembered === true;
}

/** The options an operation opens with: the ones left last time where it keeps them, else its defaults. */
export function openingOptions(id: PdfOpId, left: Partial<Record<PdfOpId, PdfOptions>>): PdfOptions {
  const kept = remembersOptions(id) ? left[id] : undefined;
  return kept ?? defaultPdfOptions(id);
}

/** What Start sends: PDF to Word also names the LibreOffice the user chose, when there is one. */
export function pdfOptionsToSend(id: PdfOpId, options: PdfOptions, libreofficePath: string | null): PdfOptions {
  return pdfOperation(id).toSend?.(options, { libreofficePath }) ?? options;
}

/** Why Start must wait (the key of a sentence shown beside Start), or null when the options are complete. */
export function validatePdfOptions(options: PdfOptions, files: readonly string[], confirmation: string): TextKey | null {
  // Operations of one engine operation (the stamp cards) check their options alike.
  const operation = PDF_OPERATIONS.find((o) => o.op === options.op)!;
  return anyOperation(operation).validate(options, files, confirmation);
}

/**
 * The operation a job was started from: the one whose card its options name (the
 * faces of one engine operation say which they are), else the one operation of the
 * engine's operation they name; null when no single operation matches.
 */
function operationOfJob(options: JobOptionFields): AnyPdfOperation | null {
  const card = textOption(options, "card");
  const op = textOption(options, "op");
  const matching = PDF_OPERATIONS.filter((o) => (card === null ? o.op === op : o.id === card));
  return matching.length === 1 ? anyOperation(matching[0]!) : null;
}

/** A PDF job is named as its operation's card on the grid is. */
function pdfJobOperation(options: JobOptionFields): string | null {
  const operation = operationOfJob(options);
  return operation === null ? null : textFor(`pdf.ops.${operation.id}.name`);
}

nameJobOperations("pdf", pdfJobOperation);
