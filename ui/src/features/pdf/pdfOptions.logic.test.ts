import { describe, expect, it } from "vitest";
import { textFor } from "../../texts/texts.logic";
import { filterAccepted, jobOperation } from "../../tool/toolPage.logic";
import { newShapeBox, type FillSpec } from "./fill.logic";
import {
  PDF_OPERATIONS,
  defaultPdfOptions,
  isPlacedPicture,
  numberStart,
  openingOptions,
  pdfOperation,
  pdfOptionsToSend,
  signaturePage,
  signatureSpotOf,
  styleExample,
  termsOf,
  toggleLanguage,
  validatePdfOptions,
  type PdfOpId,
  type PdfOptions,
} from "./pdfOptions.logic";
import type { TextKey } from "../../texts/catalogue";

/** The places where `a` and `b` hold one and the same object. */
function sharedObjects(a: unknown, b: unknown, place = "options"): string[] {
  if (typeof a !== "object" || a === null || typeof b !== "object" || b === null) return [];
  if (a === b) return [place];
  const inA = a as Record<string, unknown>;
  const inB = b as Record<string, unknown>;
  return Object.keys(inA).flatMap((key) => sharedObjects(inA[key], inB[key], `${place}.${key}`));
}

// What each operation opens with is held, as sent, in the sent-options file (sentOptions.test.ts).
describe("defaultPdfOptions", () => {
  const ids = PDF_OPERATIONS.map((o) => o.id);

  it.each(ids)("%s opens with options of its engine operation", (id) => {
    expect(defaultPdfOptions(id).op).toBe(pdfOperation(id).op);
  });

  it.each(ids)("%s gives fresh options on every call", (id) => {
    expect(sharedObjects(defaultPdfOptions(id), defaultPdfOptions(id))).toEqual([]);
  });
});

describe("operation table", () => {
  it("orders only merge, images to PDF, scan and compare", () => {
    expect(PDF_OPERATIONS.filter((o) => o.ordered).map((o) => o.id)).toEqual(["merge", "fromImages", "scan", "compare"]);
  });

  it.each<[PdfOpId, string[], string[]]>([
    ["merge", ["/a.pdf", "/b.PNG"], ["/a.pdf"]],
    ["scan", ["/a.pdf", "/b.heic", "/c.JPG"], ["/b.heic", "/c.JPG"]],
    ["ocr", ["/a.pdf", "/b.tiff", "/c.txt"], ["/a.pdf", "/b.tiff"]],
    ["summarize", ["/a.pdf", "/b.md", "/c.txt", "/d.docx"], ["/a.pdf", "/b.md", "/c.txt"]],
  ])("%s keeps %j as %j", (id, files, kept) => {
    expect(filterAccepted(files, pdfOperation(id).accept).kept).toEqual(kept);
  });

  it("PDF to Word names a chosen LibreOffice; nothing else does, and automatic sends none", () => {
    expect(pdfOptionsToSend("toWord", { op: "toOffice", format: "odt" }, "/opt/lo/soffice")).toEqual({
      op: "toOffice",
      format: "odt",
      libreofficePath: "/opt/lo/soffice",
    });
    expect(pdfOptionsToSend("toWord", { op: "toOffice", format: "odt" }, null)).toEqual({ op: "toOffice", format: "odt" });
    expect(pdfOptionsToSend("merge", { op: "merge" }, "/opt/lo/soffice")).toEqual({ op: "merge" });
  });
});

const fill = (spec: Partial<FillSpec>): PdfOptions => ({ op: "fill", spec: { values: {}, texts: [], ...spec } });
const text = (t: string) => ({ page: 1, x: 0.1, y: 0.1, text: t, size: 12, color: "#000000" });
const one = ["/a.pdf"];
const two = ["/a.pdf", "/b.pdf"];

describe("validatePdfOptions", () => {
  it.each<[string, PdfOptions, readonly string[], string, TextKey | null]>([
    ["merge needs nothing more", { op: "merge" }, two, "", null],
    ["merge with one file would only copy it", { op: "merge" }, one, "", "pdf.mergeTwo"],
    ["every N with n 2", { op: "split", mode: { kind: "everyN", n: 2 } }, one, "", null],
    ["every N cleared", { op: "split", mode: { kind: "everyN", n: null } }, one, "", "pdf.needPagesPerFile"],
    ["every N of 0", { op: "split", mode: { kind: "everyN", n: 0 } }, one, "", "pdf.needPagesPerFile"],
    ["blank ranges", { op: "split", mode: { kind: "ranges", ranges: "  " } }, one, "", "pdf.needRanges"],
    ["ranges", { op: "split", mode: { kind: "ranges", ranges: "1-3, 5" } }, one, "", null],
    ["pages before the editor answers", { op: "pages", pages: [] }, one, "", "pdf.pickOne"],
    ["pages with two files", { op: "pages", pages: [{ page: 1, rotate: 0 }] }, two, "", "pdf.onlyOne"],
    ["pages kept", { op: "pages", pages: [{ page: 1, rotate: 90 }] }, one, "", null],
    ["pages of a PDF taken off the list", { op: "pages", pages: [{ page: 1, rotate: 90 }] }, [], "", "pdf.pickOne"],
    ["protect without password", { op: "protect", password: "" }, one, "", "pdf.needPassword"],
    ["protect, confirmation empty", { op: "protect", password: "pw" }, one, "", "pdf.needConfirmation"],
    ["protect, confirmation differs", { op: "protect", password: "pw" }, one, "px", "pdf.mismatch"],
    ["protect, confirmed", { op: "protect", password: "pw" }, one, "pw", null],
    ["unlock without password", { op: "unlock", password: "" }, one, "", "pdf.needPassword"],
    ["unlock needs no confirmation", { op: "unlock", password: "pw" }, one, "", null],
    ["OCR without a language", { op: "ocr", languages: [], alsoText: false }, one, "", "pdf.ocrNoLang"],
    ["scan without a language", { op: "scan", languages: [] }, one, "", "pdf.ocrNoLang"],
    ["redact, only blank lines", { op: "redact", terms: ["", "  "] }, one, "", "pdf.redact.needTerms"],
    ["redact, one term", { op: "redact", terms: ["", "Jane"] }, one, "", null],
    ["crop 45 + 45 top and bottom", { op: "crop", margins: [45, 0, 45, 0] }, one, "", "pdf.crop.range"],
    ["crop 44.5 + 45", { op: "crop", margins: [44.5, 0, 45, 0] }, one, "", null],
    ["crop right + left 90", { op: "crop", margins: [0, 50, 0, 40] }, one, "", "pdf.crop.range"],
    ["crop below 0", { op: "crop", margins: [-1, 0, 0, 0] }, one, "", "pdf.crop.range"],
    ["crop field cleared", { op: "crop", margins: [Number.NaN, 0, 0, 0] }, one, "", "pdf.crop.range"],
    ["compare one file", { op: "compare" }, one, "", "pdf.compare.two"],
    ["compare three files", { op: "compare" }, [...two, "/c.pdf"], "", "pdf.compare.two"],
    ["compare two files", { op: "compare" }, two, "", null],
    ["number style without {n}", { op: "stamp", spec: { pageNumbers: { position: "topLeft", format: "Page", start: 1, skipFirst: false } } }, one, "", "pdf.stamp.needN"],
    [
      "blank header",
      { op: "stamp", spec: { pageNumbers: { position: "topLeft", format: "{n}", start: 1, skipFirst: false }, header: " " } },
      one,
      "",
      "pdf.stamp.needText",
    ],
    ["page numbers", { op: "stamp", spec: { pageNumbers: { position: "topLeft", format: "{n}", start: 1, skipFirst: false }, footer: "Draft" } }, one, "", null],
    ["blank watermark", { op: "stamp", spec: { watermark: { text: " ", opacity: 0.15 } } }, one, "", "pdf.stamp.needText"],
    ["signature without image", { op: "stamp", spec: { signature: { image: "", page: 0, x: 0.62, y: 0.82, width: 0.25 } } }, one, "", "pdf.stamp.needSignature"],
    ["fill without a file", fill({ texts: [text("Hi")] }), [], "", "pdf.pickOne"],
    ["fill with two files", fill({ texts: [text("Hi")] }), two, "", "pdf.onlyOne"],
    ["fill with nothing", fill({ images: [], shapes: [] }), one, "", "pdf.fill.nothing"],
    ["fill with a value", fill({ values: { name: "Ann" } }), one, "", null],
    ["fill picture without path", fill({ images: [{ page: 1, x: 0.1, y: 0.1, width: 0.3, path: "" }] }), one, "", "pdf.fill.needPicture"],
    ["fill shape past the right edge", fill({ shapes: [{ ...newShapeBox(), x: 0.8, w: 0.3 }] }), one, "", "pdf.fill.offPage"],
    ["fill shape to the edge", fill({ shapes: [{ ...newShapeBox(), x: 0.7, w: 0.3, y: 0.9, h: 0.1 }] }), one, "", null],
    ["fill blank text box", fill({ values: { a: "b" }, texts: [text(" \n")] }), one, "", "pdf.stamp.needText"],
    ["fill with only a blank text box", fill({ texts: [text("")] }), one, "", "pdf.fill.nothing"],
    ["fill with a blank text box and a shape", fill({ texts: [text("")], shapes: [newShapeBox()] }), one, "", "pdf.stamp.needText"],
    ["to images", { op: "toImages", format: "png", dpi: 150 }, one, "", null],
  ])("%s", (_name, options, files, confirmation, expected) => {
    expect(validatePdfOptions(options, files, confirmation)).toBe(expected);
    // The reason is shown beside Start as it stands: a sentence of the catalogue, not a label.
    if (expected !== null) expect(textFor(expected)).toMatch(/^[A-Z].*\.$/);
  });

  it("gives the same answer for the defaults of operations that need nothing", () => {
    for (const id of ["compress", "toImages", "toWord", "toExcel", "toPowerPoint", "pdfa", "summarize", "translate", "repair"] as const)
      expect(validatePdfOptions(defaultPdfOptions(id), one, "")).toBeNull();
    for (const id of ["merge", "pages", "protect", "unlock", "watermark", "sign", "fill", "redact"] as const)
      expect(validatePdfOptions(defaultPdfOptions(id), one, "")).not.toBeNull();
  });
});

describe("form pieces", () => {
  it.each<[string, number]>([
    ["7", 7],
    ["-4", 0],
    ["x", 0],
    ["2.7", 2],
    ["999999", 100000],
  ])("numberStart(%j) is %j", (typed, n) => expect(numberStart(typed)).toBe(n));

  it.each<[string, number]>([
    ["5", 5],
    ["1", 2],
    ["", 2],
    ["7.5", 7],
  ])("signaturePage(%j) is %j", (typed, n) => expect(signaturePage(typed)).toBe(n));

  it("keeps the first 50 lines of the terms, blank ones too", () => {
    const lines = Array.from({ length: 60 }, (_, i) => `t${i}`);
    expect(termsOf(lines.join("\n"))).toEqual(lines.slice(0, 50));
    expect(termsOf("a\r\n\nb")).toEqual(["a", "", "b"]);
  });

  it("ticks languages in the order ticked", () => {
    expect(toggleLanguage(toggleLanguage([], "amh", true), "eng", true)).toEqual(["amh", "eng"]);
    expect(toggleLanguage(["eng", "amh"], "eng", false)).toEqual(["amh"]);
  });

  it("shows number styles on page 3 of 12 and signature spots by place", () => {
    expect(styleExample("Page {n} of {total}")).toBe("Page 3 of 12");
    expect(signatureSpotOf(0.08, 0.82)).toBe("bottomLeft");
    expect(signatureSpotOf(0.5, 0.5)).toBe("bottomRight");
  });
});

describe("isPlacedPicture", () => {
  it.each<[string, boolean]>([
    ["/home/ann/signature.png", true],
    ["/home/ann/Signature.JPG", true],
    ["/home/ann/scan.jpeg", true],
    ["/home/ann/mark.webp", true],
    ["/home/ann/mark.bmp", true],
    ["/home/ann/signed.pdf", false],
    ["/home/ann/signature", false],
    ["/home/ann/png", false],
  ])("%s: %s", (path, expected) => {
    expect(isPlacedPicture(path)).toBe(expected);
  });
});

describe("openingOptions", () => {
  const ocr: PdfOptions = { op: "ocr", languages: ["amh"], alsoText: true };
  const scan: PdfOptions = { op: "scan", languages: ["eng"] };
  const protect: PdfOptions = { op: "protect", password: "secret" };

  it("OCR and Scan open as they were left", () => {
    expect(openingOptions("ocr", { ocr, scan })).toEqual(ocr);
    expect(openingOptions("scan", { ocr, scan })).toEqual(scan);
  });

  it("opens with the defaults where nothing was left, and never keeps a password", () => {
    expect(openingOptions("ocr", {})).toEqual(defaultPdfOptions("ocr"));
    expect(openingOptions("protect", { protect })).toEqual(defaultPdfOptions("protect"));
  });
});

describe("the job list's name for a PDF job", () => {
  it.each<[unknown, string | null]>([
    [{ op: "merge" }, "Merge"],
    [{ op: "toImages", format: "png" }, "PDF to images"],
    // An engine operation the screen shows under a name of its own.
    [{ op: "toOffice", format: "odt" }, "PDF to Word"],
    // The faces of one engine operation say which they are; without that, none is named.
    [{ op: "stamp", card: "watermark", spec: {} }, "Watermark"],
    [{ op: "stamp", spec: {} }, null],
    [{ op: "stamp", card: "nothing-known", spec: {} }, null],
    [{ op: "nothing-known" }, null],
    [{ format: "png" }, null],
    [null, null],
  ])("%j is named %j", (options, name) => {
    expect(jobOperation({ tool: "pdf", options })).toBe(name);
  });
});
