import { describe, expect, it } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import { textFor } from "../../texts/texts.logic";
import { jobOperation } from "../../tool/toolPage.logic";
import { newImageBox, newShapeBox, newTextBox } from "./fill.logic";
import {
  PDF_OPERATIONS,
  defaultPdfOptions,
  pdfOptionsToSend,
  validatePdfOptions,
  type OptionsOf,
  type PdfOpId,
  type PdfOptions,
} from "./pdfOptions.logic";

const LIBREOFFICE = "/opt/lo/soffice";

// Where Start waits on an operation as it opens, the choices a user makes before it
// can be sent; every other operation is sent as it opens.
const CHOICES: { [I in PdfOpId]?: (opened: OptionsOf<I>) => OptionsOf<I> } = {
  pages: (o) => ({ ...o, pages: [{ page: 2, rotate: 90 }, { page: 1, rotate: 0 }] }),
  protect: (o) => ({ ...o, password: "s3cret" }),
  unlock: (o) => ({ ...o, password: "s3cret" }),
  watermark: (o) => ({ ...o, spec: { watermark: { ...o.spec.watermark!, text: "DRAFT" } } }),
  sign: (o) => ({ ...o, spec: { signature: { ...o.spec.signature!, image: "/home/user/signature.png" } } }),
  fill: (o) => ({ ...o, spec: { ...o.spec, values: { name: "Ada" } } }),
  redact: (o) => ({ ...o, terms: ["secret"] }),
};

const filesFor = (id: PdfOpId) => (id === "merge" || id === "compare" ? ["/home/user/a.pdf", "/home/user/b.pdf"] : ["/home/user/a.pdf"]);
const confirmationOf = (options: PdfOptions) => ("password" in options ? options.password : "");

function sentFor(id: PdfOpId): PdfOptions {
  const choose = CHOICES[id] as ((opened: PdfOptions) => PdfOptions) | undefined;
  const opened = defaultPdfOptions(id);
  return pdfOptionsToSend(id, choose ? choose(opened) : opened, LIBREOFFICE);
}

interface Chosen {
  id: PdfOpId;
  sent: PdfOptions;
}

function chosen<I extends PdfOpId>(id: I, choose: (opened: OptionsOf<I>) => OptionsOf<I>): Chosen {
  return { id, sent: pdfOptionsToSend(id, choose(defaultPdfOptions(id)), LIBREOFFICE) };
}

// Settings no operation opens with, so that every key the native side reads is sent by some case.
const MORE: Record<string, Chosen> = {
  "split into files of three pages": chosen("split", (o) => ({ ...o, mode: { kind: "everyN", n: 3 } })),
  "split by page ranges": chosen("split", (o) => ({ ...o, mode: { kind: "ranges", ranges: "1-3, 5" } })),
  "compress, pictures shrunk to 150 dpi": chosen("compress", (o) => ({ ...o, dpi: 150 })),
  "page numbers with a header and a footer": chosen("number", (o) => ({ ...o, spec: { ...o.spec, header: "Annual report", footer: "Confidential" } })),
  "fill with a text, a picture and a shape": chosen("fill", (o) => ({
    ...o,
    spec: {
      ...o.spec,
      texts: [{ ...newTextBox(), text: "Approved" }],
      images: [{ ...newImageBox(), path: "/home/user/stamp.png" }],
      shapes: [newShapeBox()],
    },
  })),
};

// The options Start sends for each operation, key order included, as the native side reads them.
describe("options as sent", () => {
  const ids = PDF_OPERATIONS.map((o) => o.id);
  sentOptionsMatchFile("pdf", {
    ...Object.fromEntries(ids.map((id) => [id, sentFor(id)])),
    ...Object.fromEntries(Object.entries(MORE).map(([name, { sent }]) => [name, sent])),
  });

  it.each(ids)("%s is complete, so Start sends it", (id) => {
    const sent = sentFor(id);
    expect(validatePdfOptions(sent, filesFor(id), confirmationOf(sent))).toBeNull();
  });

  it.each(ids)("%s opens incomplete only where Start waits on the user's choices", (id) => {
    const opened = defaultPdfOptions(id);
    expect(validatePdfOptions(opened, filesFor(id), confirmationOf(opened)) === null).toBe(CHOICES[id] === undefined);
  });

  it.each(Object.keys(MORE))("%s is complete, so Start sends it", (name) => {
    const { id, sent } = MORE[name]!;
    expect(validatePdfOptions(sent, filesFor(id), confirmationOf(sent))).toBeNull();
  });

  it("names each operation of the grid once", () => {
    expect(new Set(ids).size).toBe(ids.length);
  });
});

// The job list names a job by the options it was queued with, as the native side lists them.
describe("the job list's name for each operation", () => {
  it.each(PDF_OPERATIONS.map((o) => o.id))("%s is listed by its card's name", (id) => {
    const listed = JSON.parse(JSON.stringify(pdfOptionsToSend(id, defaultPdfOptions(id), LIBREOFFICE))) as unknown;
    expect(jobOperation({ tool: "pdf", options: listed })).toBe(textFor(`pdf.ops.${id}.name`));
  });
});
