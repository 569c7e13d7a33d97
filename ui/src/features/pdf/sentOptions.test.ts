import { describe, expect, it } from "vitest";
import { jobOperation } from "../../tool/toolPage.logic";
import { PDF_OPERATIONS, defaultPdfOptions, pdfOptionsToSend, type PdfOpId } from "./pdfOptions.logic";

// The options text the native side reads, key order included, for each operation as it opens.
describe("options as sent", () => {
  it.each<[PdfOpId, string]>([
    ["merge", '{"op":"merge"}'],
    ["split", '{"op":"split","mode":{"kind":"every"}}'],
    ["compress", '{"op":"compress","level":"medium"}'],
    ["pages", '{"op":"pages","pages":[]}'],
    ["toImages", '{"op":"toImages","format":"png","dpi":150}'],
    ["fromImages", '{"op":"fromImages"}'],
    ["protect", '{"op":"protect","password":""}'],
    ["unlock", '{"op":"unlock","password":""}'],
    ["ocr", '{"op":"ocr","languages":["eng","amh"],"alsoText":false}'],
    ["number", '{"op":"stamp","card":"number","spec":{"pageNumbers":{"position":"bottomCenter","format":"{n}","start":1,"skipFirst":false}}}'],
    ["watermark", '{"op":"stamp","card":"watermark","spec":{"watermark":{"text":"","opacity":0.15}}}'],
    ["sign", '{"op":"stamp","card":"sign","spec":{"signature":{"image":"","page":0,"x":0.62,"y":0.82,"width":0.25}}}'],
    ["fill", '{"op":"fill","spec":{"values":{},"texts":[]}}'],
    ["toWord", '{"op":"toOffice","format":"docx","libreofficePath":"/opt/lo/soffice"}'],
    ["toExcel", '{"op":"toSheet","format":"xlsx"}'],
    ["toPowerPoint", '{"op":"toSlides"}'],
    ["pdfa", '{"op":"toPdfa"}'],
    ["summarize", '{"op":"summarize","length":"short"}'],
    ["translate", '{"op":"translate","to":"English"}'],
    ["scan", '{"op":"scan","languages":["eng","amh"]}'],
    ["redact", '{"op":"redact","terms":[]}'],
    ["crop", '{"op":"crop","margins":[5,5,5,5]}'],
    ["repair", '{"op":"repair"}'],
    ["compare", '{"op":"compare"}'],
  ])("%s", (id, text) => {
    expect(JSON.stringify(pdfOptionsToSend(id, defaultPdfOptions(id), "/opt/lo/soffice"))).toBe(text);
  });

  it("names each operation of the grid once", () => {
    const ids = PDF_OPERATIONS.map((o) => o.id);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

// The job list names a job by the options it was queued with, as the native side lists them.
describe("the job list's name for each operation", () => {
  it.each<[PdfOpId, string]>([
    ["merge", "Merge"],
    ["split", "Split"],
    ["compress", "Compress"],
    ["pages", "Rotate & reorder"],
    ["toImages", "PDF to images"],
    ["fromImages", "Images to PDF"],
    ["protect", "Protect"],
    ["unlock", "Unlock"],
    ["ocr", "OCR"],
    ["number", "Page numbers"],
    ["watermark", "Watermark"],
    ["sign", "Sign"],
    ["fill", "Fill & edit"],
    ["toWord", "PDF to Word"],
    ["toExcel", "PDF to Excel"],
    ["toPowerPoint", "PDF to PowerPoint"],
    ["pdfa", "PDF/A (archive)"],
    ["summarize", "AI summary"],
    ["translate", "AI translate"],
    ["scan", "Scan to PDF"],
    ["redact", "Redact"],
    ["crop", "Crop pages"],
    ["repair", "Repair"],
    ["compare", "Compare"],
  ])("%s is listed as %j", (id, name) => {
    const listed = JSON.parse(JSON.stringify(pdfOptionsToSend(id, defaultPdfOptions(id), "/opt/lo/soffice"))) as unknown;
    expect(jobOperation({ tool: "pdf", options: listed })).toBe(name);
  });

  it("covers every operation of the grid", () => {
    expect(PDF_OPERATIONS).toHaveLength(24);
  });
});
