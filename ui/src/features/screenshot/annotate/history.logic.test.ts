import { describe, expect, it } from "vitest";
import type { Rect } from "../../../bridge/api/capture";
import type { Point } from "../../../shared/rect.logic";
import {
  arrowHead,
  blurBlock,
  contrastOf,
  cropFromDrag,
  emptyHistory,
  isWorthKeeping,
  nextStepNumber,
  pushShape,
  redo,
  savedRegion,
  setCrop,
  textBox,
  toPicturePoint,
  undo,
  type AnnotateHistory,
  type AnnotateShape,
} from "./history.logic";

let ids = 0;
function shape(tool: AnnotateShape["tool"], points: Point[] = [{ x: 0, y: 0 }], n?: number): AnnotateShape {
  return { id: ++ids, tool, color: "#e5484d", width: 4, points, n };
}
const step = (n: number) => shape("step", [{ x: 1, y: 1 }], n);

describe("history", () => {
  const a = shape("rect");
  const b = shape("line");
  const c = shape("pen");
  const crop: Rect = { x: 1, y: 2, width: 30, height: 40 };
  const ab = pushShape(pushShape(emptyHistory, a), b);

  it.each<[string, AnnotateHistory, AnnotateHistory]>([
    ["push adds and keeps the step before", pushShape(emptyHistory, a), { past: [[]], present: [a], future: [], crop: null }],
    ["undo steps back", undo(ab), { past: [[]], present: [a], future: [[a, b]], crop: null }],
    ["undo twice, then redo once", redo(undo(undo(ab))), { past: [[]], present: [a], future: [[a, b]], crop: null }],
    ["a push after undo drops the future", pushShape(undo(ab), c), { past: [[], [a]], present: [a, c], future: [], crop: null }],
    ["undo at the start changes nothing", undo(emptyHistory), emptyHistory],
    ["redo at the end changes nothing", redo(ab), ab],
    ["undo after a crop removes the shape, not the crop", undo(setCrop(ab, crop)), { past: [[]], present: [a], future: [[a, b]], crop }],
    ["the crop is outside the history", setCrop(setCrop(ab, crop), null), ab],
  ])("%s", (_, got, expected) => {
    expect(got).toEqual(expected);
  });

  it("numbers steps 1, 2, 3 and reuses a number undone", () => {
    let h = emptyHistory;
    for (let i = 0; i < 3; i++) h = pushShape(h, step(nextStepNumber(h.present)));
    expect(h.present.map((s) => s.n)).toEqual([1, 2, 3]);
    h = undo(h);
    expect(nextStepNumber(h.present)).toBe(3);
    // Other shapes do not count; the highest number does, not the count.
    expect(nextStepNumber([shape("rect"), step(7), step(2)])).toBe(8);
    expect(nextStepNumber([])).toBe(1);
  });
});

describe("geometry", () => {
  it.each<[string, Point[], boolean]>([
    ["a click", [{ x: 5, y: 5 }, { x: 5, y: 5 }], false],
    ["3 pixels", [{ x: 5, y: 5 }, { x: 8, y: 5 }], false],
    ["4 pixels", [{ x: 5, y: 5 }, { x: 9, y: 5 }], true],
    ["a diagonal over 3", [{ x: 0, y: 0 }, { x: 3, y: 1 }], true],
    ["a pen stroke of three points", [{ x: 5, y: 5 }, { x: 5, y: 5 }, { x: 5, y: 5 }], true],
  ])("keeps %s: %j", (_, points, expected) => {
    expect(isWorthKeeping(shape("arrow", points))).toBe(expected);
  });

  it.each<[Point, Point, Rect | null]>([
    [{ x: 10, y: 10 }, { x: 110, y: 60 }, { x: 10, y: 10, width: 100, height: 50 }],
    [{ x: 50, y: 50 }, { x: 46, y: 46 }, { x: 46, y: 46, width: 4, height: 4 }],
    [{ x: 10, y: 10 }, { x: 13, y: 100 }, null],
  ])("crop from %j to %j", (a, b, expected) => {
    expect(cropFromDrag(a, b)).toEqual(expected);
  });

  it.each<[Rect | null, Rect | null]>([
    [{ x: 10.4, y: 9.6, width: 99.5, height: 50.2 }, { x: 10, y: 10, width: 100, height: 50 }],
    [{ x: 0, y: 0, width: 1.9, height: 40 }, null],
    [null, null],
  ])("saved region of %j", (crop, expected) => {
    expect(savedRegion(crop)).toEqual(expected);
  });

  it.each<[number, number, number]>([
    [40, 40, 8],
    [10, 300, 8],
    [400, 200, 25],
    [1000, 900, 113],
  ])("blur of %d by %d uses blocks of %d", (width, height, block) => {
    expect(blurBlock({ x: 0, y: 0, width, height })).toBe(block);
  });

  it("points the arrow's head back along the line", () => {
    const [tip, left, right] = arrowHead({ x: 0, y: 0 }, { x: 100, y: 0 }, 4);
    expect(tip).toEqual({ x: 100, y: 0 });
    // Head length 6 + 3 × 4 = 18, turned by π/7 to each side.
    expect(left.x).toBeCloseTo(100 - 18 * Math.cos(Math.PI / 7));
    expect(left.y).toBeCloseTo(18 * Math.sin(Math.PI / 7));
    expect(right.y).toBeCloseTo(-18 * Math.sin(Math.PI / 7));
  });

  it("puts a dark box behind white text and a white one behind the rest", () => {
    expect(contrastOf("#ffffff")).toBe("#111111");
    expect(contrastOf("#111111")).toBe("#ffffff");
    expect(contrastOf("#e5484d")).toBe("#ffffff");
  });

  it("sizes a text's box by its widest line and its lines", () => {
    expect(textBox({ x: 20, y: 30 }, 100, 2, 28)).toEqual({ x: 16, y: 27, width: 108, height: 76 });
  });

  it("maps the shown surface onto the picture's pixels", () => {
    const shown = { left: 100, top: 50, width: 400, height: 300 };
    expect(toPicturePoint({ x: 300, y: 200 }, shown, { width: 1600, height: 1200 })).toEqual({ x: 800, y: 600 });
    expect(toPicturePoint({ x: 100, y: 50 }, shown, { width: 1600, height: 1200 })).toEqual({ x: 0, y: 0 });
  });
});
