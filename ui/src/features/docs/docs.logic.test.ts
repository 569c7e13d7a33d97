import { describe, expect, it } from "vitest";
import { filterAccepted, jobOperation } from "../../tool/toolPage.logic";
import { DOCS_ACCEPT, docsCanStart, docsOptions, docsTargetRule, fileInTargetFormat, type DocsTarget } from "./docs.logic";

describe("docsTargetRule", () => {
  it.each<[string[], DocsTarget, boolean, string | null]>([
    [["/a.pptx"], "pdf", false, "docs.needsLo"],
    [["/a.pptx"], "pdf", true, null],
    [["/a.DOC"], "pdf", false, "docs.needsLo"],
    [["/a.doc"], "docx", false, "docs.officeOnlyPdf"],
    [["/a.doc"], "docx", true, "docs.officeOnlyPdf"],
    [["/a.xlsx"], "html", true, "docs.sheetTargets"],
    [["/a.xlsx"], "pdf", false, null],
    [["/a.tsv"], "ods", false, null],
    [["/a.docx"], "csv", true, "docs.toSheetFrom"],
    [["/a.pdf"], "csv", false, null],
    // A file is never converted to its own format, under any of its names or cases.
    [["/a.pdf"], "pdf", true, "docs.sameFormat"],
    [["/a.XLSX"], "xlsx", true, "docs.sameFormat"],
    [["/a.htm"], "html", false, "docs.sameFormat"],
    [["/a.markdown"], "md", false, "docs.sameFormat"],
    [["/a.md", "/b.docx"], "docx", false, "docs.sameFormat"],
    [["/a.xlsm"], "xlsx", false, null],
    [["/a.html"], "md", false, null],
    [["/a.pdf"], "html", true, "docs.pdfTargets"],
    [["/a.pdf"], "docx", false, "docs.pdfNeedsLo"],
    [["/a.pdf"], "docx", true, null],
    [["/a.md", "/b.docx"], "pdf", false, null],
    [["/a.md", "/b.docx"], "epub", false, null],
    // The first rule that applies wins: one file needing LibreOffice among several.
    [["/a.md", "/b.ppt", "/c.xlsx"], "pdf", false, "docs.needsLo"],
    [["/a.xlsx", "/b.pdf"], "html", true, "docs.sheetTargets"],
    [[], "docx", false, null],
  ])("%j to %s, LibreOffice %j: %j", (files, target, found, key) => {
    expect(docsTargetRule(files, target, found)).toBe(key);
  });
});

describe("fileInTargetFormat", () => {
  it.each<[string[], DocsTarget, string | null]>([
    [["/a.md", "/dir.docx/b.DOCX", "/c.docx"], "docx", "/dir.docx/b.DOCX"],
    [["/a.md"], "docx", null],
    [["/noext"], "txt", null],
    [[], "pdf", null],
  ])("%j to %s: %j", (files, target, expected) => {
    expect(fileInTargetFormat(files, target)).toBe(expected);
  });
});

describe("accept list", () => {
  it("keeps the tool's inputs in any case and skips the rest", () => {
    const dropped = ["/a.md", "/b.Docx", "/c.png", "/d.XLSM", "/e", "/f.markdown", "/g.zip"];
    expect(filterAccepted(dropped, DOCS_ACCEPT)).toEqual({ kept: ["/a.md", "/b.Docx", "/d.XLSM", "/f.markdown"], skipped: 3 });
  });
});

describe("options and Start", () => {
  it("leaves an automatic LibreOffice out of the options", () => {
    expect(docsOptions("pdf", null)).toEqual({ format: "pdf" });
    expect("libreofficePath" in docsOptions("pdf", null)).toBe(false);
    expect(docsOptions("docx", "/opt/lo/program/soffice")).toEqual({ format: "docx", libreofficePath: "/opt/lo/program/soffice" });
  });

  it.each([
    [undefined, null, false],
    [null, null, true],
    ["/usr/bin/soffice", null, true],
    ["/usr/bin/soffice", "docs.pdfTargets", false],
  ])("detection %j with rule %j: %j", (detection, rule, can) => {
    expect(docsCanStart(detection, rule)).toBe(can);
  });
});

describe("the job list's name for a docs job", () => {
  it.each<[unknown, string | null]>([
    [{ format: "docx" }, "Word (DOCX)"],
    [{ format: "pdf", libreofficePath: "/opt/lo/soffice" }, "PDF"],
    [{ format: "pptx" }, null],
    [{}, null],
  ])("%j is named %j", (options, name) => {
    expect(jobOperation({ tool: "docs", options })).toBe(name);
  });
});
