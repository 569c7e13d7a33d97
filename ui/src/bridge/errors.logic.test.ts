import { describe, expect, it } from "vitest";
import type { Edition } from "../base/edition.logic";
import { texts } from "../texts/catalogue";
import { errorHasDetails, friendlyError } from "./errors.logic";

const E = texts.errors;

describe("friendlyError", () => {
  it.each<[string, unknown, string]>([
    ["the bare word, any case", "cancelled", E.cancelled],
    ["the word with spaces around", "  Cancelled \n", E.cancelled],
    ["the word inside a sentence is not a cancel", "Cancelled by the user", "Cancelled by the user"],
    ["file not found", "File not found: /tmp/a.docx", E.notFound],
    ["windows: path not found", "The system cannot find the path specified. (os error 3)", E.notFound],
    ["linux: ENOENT", "No such file or directory (os error 2)", E.notFound],
    ["windows: disk full", "There is not enough space on the disk. (os error 112)", E.diskFull],
    ["linux: ENOSPC", "No space left on device (os error 28)", E.diskFull],
    ["ENOSPC number alone", "write failed (os error 28)", E.diskFull],
    ["windows: access denied", "Access is denied. (os error 5)", E.access],
    ["linux: EACCES", "Permission denied (os error 13)", E.access],
    ["linux: EPERM", "Operation not permitted (os error 1)", E.access],
    ["linux: EBUSY", "Device or resource busy (os error 16)", E.access],
    ["linux: ETXTBSY", "Text file busy (os error 26)", E.access],
    ["sharing violation beats error 3", "The process cannot access the file because it is being used by another process. (os error 32)", E.access],
    ["error 50 is not error 5", "The request is not supported. (os error 50)", "The request is not supported. (os error 50)"],
    ["error 12 is not error 1 or 2", "Cannot allocate memory (os error 12)", "Cannot allocate memory (os error 12)"],
    ["encrypted beats damaged", "Unsupported or damaged file: the PDF is encrypted", E.password],
    ["password", "qpdf failed: invalid password", E.password],
    ["a wrong password given to unlock", "Unsupported or damaged file: wrong password", E.wrongPassword],
    // Limits of a picture and of this computer, not damage.
    [
      "an icon an upscale makes too large",
      "Invalid options: icons can be at most 256 pixels a side, and upscaling this 200 × 120 picture by 2 would make it 400; choose a smaller size or upscale factor",
      "icons can be at most 256 pixels a side, and upscaling this 200 × 120 picture by 2 would make it 400; choose a smaller size or upscale factor",
    ],
    ["no font for a watermark", "no font found for the watermark", "no font found for the watermark"],
    [
      "a damaged model file",
      "upscaling failed: the upscaling model's file is damaged; remove the model and download it again",
      "upscaling failed: the upscaling model's file is damaged; remove the model and download it again",
    ],
    ["timeout", "soffice timed out after 300 s", E.timeout],
    ["a converter under a memory limit too low for it", "Pandoc could not get the memory it needs", E.outOfMemory],
    // Sized by the app's own limit, the document itself is the reason.
    ["a document larger than the app allows", "this document needs more memory than the app allows", "this document needs more memory than the app allows"],
    ["damaged", "Unsupported or damaged file: not a zip archive", E.damaged],
    // A missing track is the reason, not damage.
    [
      "audio file to a video format",
      "Unsupported or damaged file: this file has no video track; choose an audio format",
      "this file has no video track; choose an audio format",
    ],
    ["audio file to compress", "Unsupported or damaged file: this file has no video track", "this file has no video track"],
    ["silent video to an audio format", "Unsupported or damaged file: this file has no audio track", "this file has no audio track"],
    ["a joined clip without sound", "Unsupported or damaged file: /v/mute.mp4 has no audio track", "/v/mute.mp4 has no audio track"],
    ["ffmpeg bad input", "ffmpeg failed: moov atom not found", E.damaged],
    // An office file whose contents are not of the kind its name says: the kind is the reason.
    ["random bytes named .docx", "Unsupported or damaged file: not a Word document", "This file is not a Word document: its contents do not match its name."],
    ["a text named .xlsx", "Unsupported or damaged file: not an Excel workbook", "This file is not an Excel workbook: its contents do not match its name."],
    [
      "a spreadsheet named .odt",
      "Unsupported or damaged file: not an OpenDocument text",
      "This file is not an OpenDocument text: its contents do not match its name.",
    ],
    ["a kind named inside a longer reason is no refusal of the kind", "Unsupported or damaged file: not a Word document part", E.damaged],
    // What the document engine answers for real files (a DOCX cut short, one
    // with broken data, a file that is no ZIP at all, a file already in the target).
    ["cut DOCX through LibreOffice", "LibreOffice did not produce a PDF. The file may be damaged or password-protected.", E.unreadable],
    [
      "cut DOCX through pandoc",
      "Pandoc failed: couldn't unpack docx container: Codec.Compression.Zlib: premature end of compressed data stream",
      E.damaged,
    ],
    [
      "damaged DOCX through pandoc",
      "Pandoc failed: couldn't unpack docx container: Content size mismatch in data descriptor record: expected 222702391, got 479 bytes",
      E.damaged,
    ],
    // An encrypted DOCX is no ZIP either, so this cannot be called damaged.
    ["DOCX without a ZIP directory", "Pandoc failed: couldn't unpack docx container: Did not find end of central directory signature", E.unreadable],
    ["already in the target format", "Unsupported or damaged file: this file is already xlsx", E.sameFormat],
    ["'already' elsewhere is no format check", "Unsupported or damaged file: the sheet is already open elsewhere", E.damaged],
    ["a converter's own report goes under Details", "Pandoc failed: Unknown reader: foo", E.generic],
    ["Typst's report too", "Typst failed: error: unexpected end of block", E.generic],
    ["a short text naming a program is not a report", "pandoc is busy", "pandoc is busy"],
    ["engine missing on one line", "ffmpeg was not found; please reinstall", E.engineMissing],
    ["engine name and 'missing' on different lines", "pandoc failed\nsomething missing", E.generic],
    ["other programs' missing text is shown as is", "typst is missing; please reinstall", "typst is missing; please reinstall"],
    ["prefix stripped", "Invalid options: quality must be 1-100", "quality must be 1-100"],
    ["prefix stripped in any case", "invalid OPTIONS: choose at least one OCR language", "choose at least one OCR language"],
    ["160 characters shown", "x".repeat(160), "x".repeat(160)],
    ["161 characters cut to the generic text", "x".repeat(161), E.generic],
    ["two lines", "first line\nsecond line", E.generic],
    ["empty", "", E.generic],
    ["nothing", undefined, E.generic],
    ["null", null, E.generic],
    ["script error", new Error("Access is denied."), E.access],
    ["script error with a plain message", new Error("boom"), "boom"],
  ])("%s", (_name, failure, expected) => {
    expect(friendlyError(failure)).toBe(expected);
  });
});

describe("a scanned PDF", () => {
  // What the PDF engine answers for a PDF whose pages are only pictures.
  const scan =
    "Unsupported or damaged file: this PDF is a scan (pictures of pages, no text). Make it searchable with text recognition (OCR) first, then convert it.";

  it.each<[Edition, string]>([
    ["docs", E.scan.other],
    ["suite", E.scan.suite],
    ["pdf", E.scan.pdf],
    ["image", E.scan.other],
  ])("in the %s edition names only what that edition has", (edition, expected) => {
    expect(friendlyError(scan, edition)).toBe(expected);
  });

  it.each<[Edition, string]>([
    ["docs", E.noTables.other],
    ["suite", E.noTables.suite],
    ["pdf", E.noTables.pdf],
  ])("without table text, in the %s edition, may be a scan", (edition, expected) => {
    const noTables = "Unsupported or damaged file: no table text was found (a scanned PDF needs OCR first: PDF Toolkit → Make searchable)";
    expect(friendlyError(noTables, edition)).toBe(expected);
  });

  it("is told as a scan, not as damage, and names no tool the edition lacks", () => {
    const shown = friendlyError(scan, "docs");
    expect(shown).not.toBe(E.damaged);
    expect(shown).toMatch(/^This PDF is a scan/);
    expect(shown).not.toMatch(/PDF Tools|Toolkit/);
  });
});

describe("errorHasDetails", () => {
  it.each<[unknown, boolean]>([
    ["a plain one-line message", false],
    ["  padded message  ", false],
    ["Invalid options: quality must be 1-100", true],
    ["Cancelled", true],
    ["x".repeat(200), true],
    ["", true],
    [new Error("boom"), false],
  ])("%j -> %s", (failure, expected) => {
    expect(errorHasDetails(failure)).toBe(expected);
  });
});
