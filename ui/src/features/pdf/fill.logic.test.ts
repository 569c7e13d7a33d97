import { describe, expect, it } from "vitest";
import { currentValue, newShapeBox, newTextBox, pageFrom, percentOfShare, shareFrom, sizeFrom, strokeFrom, textSpotOf, widthFrom } from "./fill.logic";
import { initialEntries, keptCount, pageEditsOf, toggledDeleted, turned } from "./pageEditor.logic";
import { moveItem } from "../../tool/toolPage.logic";

describe("fill field clamps", () => {
  it.each<[string, (text: string) => number, string, number]>([
    ["page", pageFrom, "3.7", 3],
    ["page", pageFrom, "0", 1],
    ["page", pageFrom, "x", 1],
    ["share", shareFrom, "150", 1],
    ["share", shareFrom, "-5", 0],
    ["share", shareFrom, "30", 0.3],
    ["width", widthFrom, "0", 0.01],
    ["width", widthFrom, "40", 0.4],
    ["size", sizeFrom, "2", 4],
    ["size", sizeFrom, "200", 96],
    ["size", sizeFrom, "", 12],
    ["stroke", strokeFrom, "0", 0.25],
    ["stroke", strokeFrom, "25", 20],
    ["stroke", strokeFrom, "abc", 2],
  ])("%s of %j is %j", (_kind, from, typed, expected) => {
    expect(from(typed)).toBeCloseTo(expected, 10);
  });

  it("shows shares as whole percentages", () => {
    expect(percentOfShare(0.07)).toBe(7);
    expect(percentOfShare(0.375)).toBe(37.5);
  });

  it("names the spot of a box, else custom", () => {
    expect(textSpotOf(newTextBox().x, newTextBox().y)).toBe("topLeft");
    expect(textSpotOf(0.4, 0.48)).toBe("center");
    expect(textSpotOf(shareFrom("30"), shareFrom("40"))).toBe("custom");
  });

  it("starts a shape as a red rectangle outline", () => {
    expect(newShapeBox()).toEqual({ page: 1, kind: "rect", x: 0.1, y: 0.1, w: 0.3, h: 0.1, color: "#dc2626", filled: false, stroke: 2 });
  });

  it("shows the user's value, else the PDF's, else empty", () => {
    expect(currentValue({ a: "false" }, "a", "true")).toBe("false");
    expect(currentValue({}, "a", "true")).toBe("true");
    expect(currentValue({}, "a", null)).toBe("");
  });
});

describe("page editor", () => {
  it("deleting page 2 and moving page 3 first keeps pages 3 and 1", () => {
    let entries = initialEntries(3);
    entries = entries.map((e) => (e.page === 2 ? toggledDeleted(e) : e));
    entries = [...moveItem(entries, 2, 0)];
    expect(pageEditsOf(entries)).toEqual([
      { page: 3, rotate: 0 },
      { page: 1, rotate: 0 },
    ]);
    expect(keptCount(entries)).toBe(2);
  });

  it("turns within 0 to 270, never a deleted page, and restores in place", () => {
    const [first] = initialEntries(1);
    expect(turned(first!, -90).rotate).toBe(270);
    expect(turned(turned(first!, 90), 90).rotate).toBe(180);
    const gone = toggledDeleted(turned(first!, 90));
    expect(turned(gone, 90)).toBe(gone);
    expect(toggledDeleted(gone)).toEqual({ page: 1, rotate: 90, deleted: false });
  });

  it("sends nothing when every page is deleted", () => {
    expect(pageEditsOf(initialEntries(2).map(toggledDeleted))).toEqual([]);
  });
});
