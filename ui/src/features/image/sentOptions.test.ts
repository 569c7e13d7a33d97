import { describe, expect, it } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import {
  applyImagePreset,
  centredCrop,
  canStartImage,
  DEFAULT_RENAME,
  IMAGE_PRESET_ORDER,
  INITIAL_IMAGE_OPTIONS,
  resizeDefaults,
  turned,
  watermarkFor,
  type ImageOptions,
} from "./image.logic";

const base = INITIAL_IMAGE_OPTIONS;

// The image screen sends its options as the form holds them.
const CASES: Record<string, ImageOptions> = {
  "as it opens": base,
  ...Object.fromEntries(IMAGE_PRESET_ORDER.map((name) => [`the ${name} preset`, applyImagePreset(base, name)])),
  "half the size": { ...base, format: "png", resize: resizeDefaults.percent },
  "within a box, one side free": { ...base, format: "avif", quality: 60, resize: { mode: "max", height: 900 }, keepMetadata: true },
  "an exact size, cropped, turned and flipped": {
    ...base,
    format: "jpg",
    resize: { mode: "exact", width: 1200, height: 630, fit: "cover" },
    background: "#202020",
    crop: centredCrop(16 / 9, 4 / 3),
    rotate: turned(undefined, 90),
    flipH: true,
    flipV: false,
  },
  "a text watermark": { ...base, watermark: { ...watermarkFor("text"), text: "© Ada", position: "topLeft", color: "#ff0000" } },
  "a logo watermark, renamed": { ...base, format: "bmp", watermark: { ...watermarkFor("image"), path: "/home/user/logo.png" }, rename: DEFAULT_RENAME },
  "the networks' steps": { ...base, format: "png", upscale: 2, blurFaces: true, removeBackground: true },
  "one PDF of all pictures": { ...base, format: "pdf", pdfMode: "combined", quality: 70 },
  "an icon": { ...base, format: "ico", autoOrient: false },
};

describe("options as sent", () => {
  sentOptionsMatchFile("image", CASES);

  it.each(Object.keys(CASES))("%s can be started", (name) => {
    expect(canStartImage(CASES[name]!)).toBe(true);
  });
});
