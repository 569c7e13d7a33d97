import { describe, expect, test } from "vitest";
import { jobOperation } from "../../tool/toolPage.logic";
import {
  activeImagePreset,
  applyImagePreset,
  boxOnOriginal,
  boxOnTurned,
  canStartImage,
  centredCrop,
  dragBox,
  imageExtrasRule,
  INITIAL_IMAGE_OPTIONS,
  renamePreview,
  sizeFieldValue,
  startDrag,
  turned,
  watermarkFor,
  type CropBox,
  type ImageOptions,
} from "./image.logic";

const near = (box: CropBox | null) => box && Object.fromEntries(Object.entries(box).map(([k, v]) => [k, Number(v.toFixed(6))]));

describe("centredCrop", () => {
  test.each<[string, number, number, CropBox]>([
    ["16:9 on 4000x3000", 16 / 9, 4000 / 3000, { x: 0, y: 0.125, w: 1, h: 0.75 }],
    ["1:1 on 4000x3000", 1, 4 / 3, { x: 0.125, y: 0, w: 0.75, h: 1 }],
    ["9:16 on a square", 9 / 16, 1, { x: 0.21875, y: 0, w: 0.5625, h: 1 }],
    ["the picture's own ratio", 1.5, 1.5, { x: 0, y: 0, w: 1, h: 1 }],
  ])("%s", (_, ratio, aspect, expected) => {
    expect(near(centredCrop(ratio, aspect))).toEqual(expected);
  });
});

describe("the crop on the turned preview", () => {
  // The left half of the picture as loaded.
  const left: CropBox = { x: 0, y: 0, w: 0.5, h: 1 };
  const turn = (rotate: number, flipH = false, flipV = false) => ({ rotate, flipH, flipV });

  test.each([
    [turn(0), left],
    [turn(90), { x: 0, y: 0, w: 1, h: 0.5 }],
    [turn(180), { x: 0.5, y: 0, w: 0.5, h: 1 }],
    [turn(270), { x: 0, y: 0.5, w: 1, h: 0.5 }],
    [turn(0, true), { x: 0.5, y: 0, w: 0.5, h: 1 }],
    [turn(90, false, true), { x: 0, y: 0.5, w: 1, h: 0.5 }],
  ])("the left half turned by %j lies at %j", (how, shown) => {
    expect(near(boxOnTurned(left, how))).toEqual(shown);
  });

  test("a box drawn on the turned preview goes back to the picture as loaded", () => {
    const drawn: CropBox = { x: 0.1, y: 0.2, w: 0.3, h: 0.4 };
    for (const rotate of [0, 90, 180, 270])
      for (const flipH of [false, true])
        for (const flipV of [false, true]) {
          const how = turn(rotate, flipH, flipV);
          expect(near(boxOnTurned(boxOnOriginal(drawn, how), how))).toEqual(near(drawn));
        }
    // Turned right, the top strip of the preview is the left strip of the picture.
    expect(near(boxOnOriginal({ x: 0, y: 0, w: 1, h: 0.25 }, turn(90)))).toEqual({ x: 0, y: 0, w: 0.25, h: 1 });
  });
});

describe("dragging the crop", () => {
  const box = { x: 0.2, y: 0.2, w: 0.4, h: 0.4 };
  test.each<[string, { x: number; y: number }, { x: number; y: number }, number | null, number, CropBox | null]>([
    ["a press inside moves the box", { x: 0.3, y: 0.3 }, { x: 0.4, y: 0.5 }, null, 1, { x: 0.3, y: 0.4, w: 0.4, h: 0.4 }],
    ["a move stops at the picture's edge", { x: 0.3, y: 0.3 }, { x: 1, y: 0 }, null, 1, { x: 0.6, y: 0, w: 0.4, h: 0.4 }],
    ["a press outside draws down and right", { x: 0.7, y: 0.7 }, { x: 0.9, y: 0.95 }, null, 1, { x: 0.7, y: 0.7, w: 0.2, h: 0.25 }],
    ["drawn up and left, the box starts at the pointer", { x: 0.9, y: 0.9 }, { x: 0.7, y: 0.65 }, null, 1, { x: 0.7, y: 0.65, w: 0.2, h: 0.25 }],
    ["a ratio sets the height from the width", { x: 0.7, y: 0.1 }, { x: 0.9, y: 0.15 }, 16 / 9, 4 / 3, { x: 0.7, y: 0.1, w: 0.2, h: 0.15 }],
    ["a tiny box is not kept", { x: 0.7, y: 0.7 }, { x: 0.705, y: 0.9 }, null, 1, null],
    ["a ratio box is cut at the bottom edge", { x: 0.7, y: 0.9 }, { x: 0.95, y: 1 }, 1, 1, { x: 0.7, y: 0.9, w: 0.25, h: 0.1 }],
  ])("%s", (_, start, end, ratio, aspect, expected) => {
    expect(near(dragBox(startDrag(start, box), end, ratio, aspect))).toEqual(expected && near(expected));
  });

  test("on the whole picture, the first crop, a press draws a new box", () => {
    const drag = startDrag({ x: 0.1, y: 0.1 }, { x: 0, y: 0, w: 1, h: 1 });
    expect(drag.kind).toBe("new");
    expect(near(dragBox(drag, { x: 0.6, y: 0.5 }, null, 1))).toEqual({ x: 0.1, y: 0.1, w: 0.5, h: 0.4 });
  });
});

describe("renamePreview", () => {
  test.each<[string, string, number, number, string]>([
    ["{name}-{n}", "IMG_2041", 0, 12, "IMG_2041-01"],
    ["{name}-{n}", "IMG_2041", 8, 100, "IMG_2041-009"],
    ["{n}", "a", 0, 0, "1"],
    ["?", "IMG_2041", 0, 12, "_"],
    ['a<b>c:d"e/f\\g|h*i', "x", 0, 1, "a_b_c_d_e_f_g_h_i"],
    ["  trip {n}... ", "x", 1, 3, "trip 2"],
    ["   ", "IMG_2041", 0, 12, "IMG_2041"],
    ["{name}{name}", "ab", 0, 1, "abab"],
  ])("%j", (pattern, name, index, count, expected) => {
    expect(renamePreview(pattern, name, index, count)).toBe(expected);
  });
});

describe("presets", () => {
  test("Email is pressed once applied; moving the quality unpresses it", () => {
    expect(activeImagePreset(INITIAL_IMAGE_OPTIONS)).toBeNull();
    const email = applyImagePreset({ ...INITIAL_IMAGE_OPTIONS, rotate: 90 }, "email");
    expect(email).toMatchObject({ format: "jpg", quality: 80, resize: { mode: "max", width: 1600, height: 1600 }, rotate: 90 });
    expect(activeImagePreset(email)).toBe("email");
    expect(activeImagePreset({ ...email, quality: 81 })).toBeNull();
    expect(activeImagePreset({ ...email, resize: { mode: "max", width: 1600 } })).toBeNull();
  });
});

describe("what Start needs", () => {
  const base = INITIAL_IMAGE_OPTIONS;
  test.each<[string, ImageOptions, string | null, boolean]>([
    ["initial options", base, null, true],
    ["max size with neither side", { ...base, resize: { mode: "max" } }, null, false],
    ["max size with one side", { ...base, resize: { mode: "max", height: 900 } }, null, true],
    ["a blank text watermark", { ...base, watermark: { ...watermarkFor("text"), text: "  " } }, "image.watermark.needText", false],
    ["a text watermark", { ...base, watermark: { ...watermarkFor("text"), text: "© me" } }, null, true],
    ["a logo without a file", { ...base, watermark: watermarkFor("image") }, "image.watermark.needLogo", false],
    ["a blank rename pattern", { ...base, rename: " " }, "image.rename.needPattern", false],
  ])("%s", (_, options, rule, canStart) => {
    expect(imageExtrasRule(options)).toBe(rule);
    expect(canStartImage(options)).toBe(canStart);
  });
});

test.each<[number | undefined, number, number]>([
  [undefined, -90, 270],
  [270, 90, 0],
  [90, 90, 180],
])("turning %s by %i gives %i", (from, by, expected) => {
  expect(turned(from, by)).toBe(expected);
});

test.each<[string, number | undefined]>([
  ["", undefined],
  ["1600.7", 1600],
  ["0", 1],
  ["-5", 1],
])("size field %j stores %s", (text, expected) => {
  expect(sizeFieldValue(text)).toBe(expected);
});

describe("the job list's name for an image job", () => {
  test.each<[unknown, string | null]>([
    [{ format: "webp", quality: 85 }, "WEBP"],
    [{ format: "tiff" }, "TIFF"],
    [{ quality: 85 }, null],
  ])("%j is named %j", (options, name) => {
    expect(jobOperation({ tool: "image", options })).toBe(name);
  });
});
