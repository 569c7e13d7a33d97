import type { Detection } from "../../shared/libreOffice/libreOffice.logic";
import type { TextKey } from "../../texts/catalogue";
import { textFor } from "../../texts/texts.logic";
import { extensionOf, nameJobOperations, textOption, type JobOptionFields } from "../../tool/toolPage.logic";

// What the document tool can open and which targets each kind of file can become.

export const DOCS_TARGETS = ["pdf", "docx", "odt", "md", "html", "epub", "rtf", "txt", "xlsx", "ods", "csv"] as const;
export type DocsTarget = (typeof DOCS_TARGETS)[number];

export const DOCS_ACCEPT: readonly string[] = [
  "pdf", "docx", "doc", "odt", "md", "markdown", "html", "htm", "epub", "rtf",
  "txt", "csv", "tsv", "xlsx", "xlsm", "xls", "ods", "pptx", "ppt", "odp",
];

const SHEET_INPUTS = new Set(["csv", "tsv", "xlsx", "xlsm", "xls", "ods"]);
const SHEET_TARGETS = new Set<string>(["xlsx", "ods", "csv"]);
// Only LibreOffice reads these, and it makes nothing but PDFs of them.
const LIBREOFFICE_INPUTS = new Set(["doc", "pptx", "ppt", "odp"]);
const PDF_CAN_BECOME = new Set<string>(["docx", "odt", "rtf", "md", "txt", "xlsx", "ods", "csv"]);

// Other names of a target's own format.
const SAME_FORMAT: Readonly<Record<string, DocsTarget>> = { htm: "html", markdown: "md" };

/** The first file that is already in the target's format, or null. */
export function fileInTargetFormat(files: readonly string[], target: DocsTarget): string | null {
  return files.find((path) => {
    const ext = extensionOf(path);
    return (SAME_FORMAT[ext] ?? ext) === target;
  }) ?? null;
}

/**
 * Why the files cannot become the target (a text key), or null when they can.
 * The "already in this format" text names the file as `{name}`.
 */
export function docsTargetRule(files: readonly string[], target: DocsTarget, libreOfficeFound: boolean): TextKey | null {
  const exts = files.map(extensionOf);
  const any = (pred: (ext: string) => boolean) => exts.some(pred);
  const sheetTarget = SHEET_TARGETS.has(target);
  if (fileInTargetFormat(files, target) !== null) return "docs.sameFormat";
  if (target === "pdf" && !libreOfficeFound && any((e) => LIBREOFFICE_INPUTS.has(e))) return "docs.needsLo";
  if (target !== "pdf" && any((e) => LIBREOFFICE_INPUTS.has(e))) return "docs.officeOnlyPdf";
  if (!sheetTarget && target !== "pdf" && any((e) => SHEET_INPUTS.has(e))) return "docs.sheetTargets";
  if (sheetTarget && any((e) => !SHEET_INPUTS.has(e) && e !== "pdf")) return "docs.toSheetFrom";
  if (any((e) => e === "pdf")) {
    if (!PDF_CAN_BECOME.has(target)) return "docs.pdfTargets";
    if (!libreOfficeFound && !sheetTarget) return "docs.pdfNeedsLo";
  }
  return null;
}

/** The options of a docs job; an automatic LibreOffice is left out, not sent as null. */
export function docsOptions(target: DocsTarget, libreofficePath: string | null): { format: DocsTarget; libreofficePath?: string } {
  return libreofficePath === null ? { format: target } : { format: target, libreofficePath };
}

/** Start waits for the first detection and for files the target can take. */
export function docsCanStart(detection: Detection, rule: string | null): boolean {
  return detection !== undefined && rule === null;
}

/** A docs job is named after the format it converts to. */
function docsJobOperation(options: JobOptionFields): string | null {
  const target = DOCS_TARGETS.find((format) => format === textOption(options, "format"));
  return target === undefined ? null : textFor(`docs.formatNames.${target}`);
}

nameJobOperations("docs", docsJobOperation);
