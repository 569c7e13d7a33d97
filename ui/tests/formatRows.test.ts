// What the page restates of the native side's format rows, kept in
// tests/fixtures/format_rows.json, which the native tests compare with the rows themselves
// (goldenFile.ts tells how to write it anew): a column changed on one side only fails.
import { expect, it } from "vitest";
import { IMAGE_FORMATS, keepsMetadata } from "../src/features/image/image.logic";
import { MEDIA_FORMATS, hasAudioBitrate, hasCodecChoice, isAudioFormat } from "../src/features/video/video.logic";
import { readGolden, updatingGoldens, writeGolden } from "./goldenFile";

const FILE = "format_rows.json";

// In menu order, which is the native rows' order.
const ROWS = {
  video: MEDIA_FORMATS.map((name) => ({
    name,
    audioOnly: isAudioFormat(name),
    audioBitrate: hasAudioBitrate(name),
    av1: hasCodecChoice(name),
  })),
  image: IMAGE_FORMATS.map((name) => ({ name, keepsExif: keepsMetadata(name) })),
};

if (updatingGoldens) {
  it(`writes ${FILE}`, () => writeGolden(FILE, ROWS));
} else {
  it.each(Object.keys(ROWS) as (keyof typeof ROWS)[])(`${FILE} holds the page's %s rows`, (set) => {
    expect((readGolden(FILE) as Record<string, unknown> | undefined)?.[set]).toEqual(ROWS[set]);
  });
}
