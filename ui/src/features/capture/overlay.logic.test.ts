import { describe, expect, it } from "vitest";
import type { CaptureMode, CaptureShot, CapturedWindow, Rect } from "../../bridge/api/capture";
import { rectBetween, type Point } from "../../shared/rect.logic";
import { desktopToPage, gestureAnswer, isClickSized, magnifierCorner, magnifierOffset, pickedPixel, sizeLabel, toPagePixels, toShotPixels, windowAt } from "./overlay.logic";

// A drag from a to b, as the overlay turns it into its answer.
function dragAnswer(a: Point, b: Point, scale: number, width = 3000, height = 2000): Rect {
  return toShotPixels(rectBetween(a, b), scale, width, height);
}

describe("a drag's answer", () => {
  it.each<[string, Point, Point, number, Rect]>([
    ["at DPR 1", { x: 10, y: 10 }, { x: 110, y: 60 }, 1, { x: 10, y: 10, width: 100, height: 50 }],
    ["at DPR 1.5", { x: 10, y: 10 }, { x: 110, y: 60 }, 1.5, { x: 15, y: 15, width: 150, height: 75 }],
    ["dragged up and left", { x: 110, y: 60 }, { x: 10, y: 10 }, 1.5, { x: 15, y: 15, width: 150, height: 75 }],
    ["4 by 1", { x: 5, y: 5 }, { x: 9, y: 6 }, 1, { x: 5, y: 5, width: 4, height: 1 }],
    ["left the page up and left", { x: -20, y: -5 }, { x: 30, y: 40 }, 1, { x: 0, y: 0, width: 30, height: 40 }],
    ["past the far edges", { x: 2900, y: 1900 }, { x: 3300, y: 2400 }, 1, { x: 2900, y: 1900, width: 100, height: 100 }],
    ["at DPR 1.25 rounded", { x: 1, y: 1 }, { x: 3, y: 9 }, 1.25, { x: 1, y: 1, width: 3, height: 10 }],
    ["wholly outside", { x: -50, y: -50 }, { x: -10, y: -10 }, 1, { x: 0, y: 0, width: 0, height: 0 }],
  ])("%s", (_, a, b, scale, expected) => {
    expect(dragAnswer(a, b, scale)).toEqual(expected);
  });
});

describe("isClickSized", () => {
  it.each<[number, number, boolean]>([
    [0, 0, true],
    [3, 3, true],
    [4, 1, false],
    [1, 4, false],
    [3, 100, false],
  ])("%d by %d: %j", (width, height, expected) => {
    expect(isClickSized({ x: 0, y: 0, width, height })).toBe(expected);
  });
});

describe("toPagePixels", () => {
  it("divides every side by the scale", () => {
    expect(toPagePixels({ x: 15, y: 30, width: 150, height: 75 }, 1.5)).toEqual({ x: 10, y: 20, width: 100, height: 50 });
  });
});

describe("windowAt", () => {
  const top: CapturedWindow = { title: "Top", x: 100, y: 100, width: 200, height: 100 };
  const maximised: CapturedWindow = { title: "Editor", x: -8, y: -8, width: 1936, height: 1096 };
  const list = [top, maximised];
  it.each<[string, Point, CapturedWindow | null]>([
    ["the first listed wins where two overlap", { x: 150, y: 150 }, top],
    ["a maximised window is clipped to the picture", { x: 5, y: 5 }, { title: "Editor", x: 0, y: 0, width: 1920, height: 1080 }],
    ["the far edges are outside", { x: 1928, y: 5 }, null],
    ["the right edge of a window is outside it", { x: 300, y: 150 }, { title: "Editor", x: 0, y: 0, width: 1920, height: 1080 }],
    ["before the pointer moved, only a window above and left", { x: -1, y: -1 }, { title: "Editor", x: 0, y: 0, width: 1920, height: 1080 }],
  ])("%s", (_, p, expected) => {
    expect(windowAt(list, p, 1920, 1080)).toEqual(expected);
  });
  it("finds nothing over empty space", () => {
    expect(windowAt([top], { x: 10, y: 10 }, 1920, 1080)).toBeNull();
    expect(windowAt([top], { x: -1, y: -1 }, 1920, 1080)).toBeNull();
  });
});

describe("colour pick", () => {
  it.each<[Point, number, Rect]>([
    [{ x: 10.7, y: 20.2 }, 1, { x: 10, y: 20, width: 1, height: 1 }],
    [{ x: 10, y: 21 }, 1.5, { x: 15, y: 31, width: 1, height: 1 }],
  ])("%j at %d", (p, scale, expected) => {
    expect(pickedPixel(p, scale)).toEqual(expected);
  });

  it.each<[string, Point, Point]>([
    ["below right", { x: 100, y: 100 }, { x: 124, y: 124 }],
    ["flipped left near the right edge", { x: 900, y: 100 }, { x: 726, y: 124 }],
    ["flipped up near the bottom", { x: 100, y: 700 }, { x: 124, y: 526 }],
    ["exactly fitting stays", { x: 826, y: 626 }, { x: 850, y: 650 }],
  ])("magnifier %s", (_, pointer, corner) => {
    expect(magnifierCorner(pointer, 1000, 800)).toEqual(corner);
  });

  it("centres the pointed pixel in the magnifier", () => {
    expect(magnifierOffset({ x: 10, y: 4 })).toEqual({ x: -25, y: 35 });
  });
});

it("labels a size with the multiplication sign", () => {
  expect(sizeLabel({ width: 1280, height: 720 })).toBe("1280 × 720");
});

describe("a press and its release", () => {
  // The second monitor, right of a 1920-pixel one, at 150 % scaling.
  const shot: CaptureShot = {
    index: 1,
    x: 1920,
    y: 0,
    width: 1920,
    height: 1080,
    image: "/tmp/monitor-1.png",
    windows: [{ title: "Dialog", x: -30, y: -20, width: 330, height: 320 }],
  };
  const whole = { x: 0, y: 0, width: 1920, height: 1080 };
  it.each<[string, CaptureMode, number, Point, Point, ReturnType<typeof gestureAnswer>]>([
    ["a drag takes its area", "image", 0, { x: 10, y: 10 }, { x: 110, y: 60 }, { kind: "finish", rect: { x: 15, y: 15, width: 150, height: 75 } }],
    ["a click takes the window under it, clipped", "text", 0, { x: 100, y: 100 }, { x: 101, y: 102 }, { kind: "finish", rect: { x: 0, y: 0, width: 300, height: 300 } }],
    ["a click on empty space takes the monitor", "image", 0, { x: 600, y: 400 }, { x: 600, y: 400 }, { kind: "finish", rect: whole }],
    ["the colour mode takes the pixel under the press", "color", 0, { x: 101, y: 51 }, { x: 300, y: 300 }, { kind: "finish", rect: { x: 151, y: 76, width: 1, height: 1 } }],
    ["the secondary button cancels", "image", 2, { x: 10, y: 10 }, { x: 110, y: 60 }, { kind: "cancel" }],
    ["the secondary button cancels a colour pick", "color", 2, { x: 10, y: 10 }, { x: 10, y: 10 }, { kind: "cancel" }],
  ])("%s", (_, mode, button, from, to, expected) => {
    expect(gestureAnswer(mode, button, from, to, shot, 1.5)).toEqual(expected);
  });

  it("reads a desktop point on its monitor's page", () => {
    expect(desktopToPage({ x: 1935, y: 30 }, shot, 1.5)).toEqual({ x: 10, y: 20 });
    expect(desktopToPage({ x: 1905, y: -15 }, shot, 1.5)).toEqual({ x: -10, y: -10 });
  });
});
