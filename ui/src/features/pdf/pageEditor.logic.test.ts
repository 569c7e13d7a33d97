import { describe, expect, it } from "vitest";
import {
  EDGE_BAND,
  EDGE_MAX_STEP,
  cardAt,
  dragStep,
  edgeScrollStep,
  initialEntries,
  pressCard,
  toggledDeleted,
  turned,
  type CardBox,
  type PageEntry,
} from "./pageEditor.logic";

// Five cards, 150 px wide with 10 px gaps, three to a row: 1 2 3 / 4 5.
const boxes: CardBox[] = Array.from({ length: 5 }, (_, i) => {
  const left = (i % 3) * 160;
  const top = Math.floor(i / 3) * 210;
  return { left, top, right: left + 150, bottom: top + 200 };
});
const centre = (i: number): [number, number] => [boxes[i]!.left + 75, boxes[i]!.top + 100];
const GAP: [number, number] = [155, 100];
const OUTSIDE: [number, number] = [900, 900];

/** Presses card `from` at its centre, moves through `path` and answers the page order. */
function dragAlong(entries: readonly PageEntry[], from: number, path: [number, number][]) {
  let drag = pressCard(entries, from, ...centre(from));
  let list = entries;
  for (const [x, y] of path) ({ drag, entries: list } = dragStep(drag, list, x, y, cardAt(boxes, x, y)));
  return { drag, list, pages: list.map((e) => e.page) };
}

describe("dragging a page card", () => {
  it.each<[string, number, [number, number][], number[]]>([
    ["the third page before the first", 2, [centre(1), centre(0)], [3, 1, 2, 4, 5]],
    ["straight onto the first card", 2, [centre(0)], [3, 1, 2, 4, 5]],
    ["the first page after the third", 0, [centre(1), centre(2)], [2, 3, 1, 4, 5]],
    ["up a row onto the second card", 4, [centre(1)], [1, 5, 2, 3, 4]],
    ["down a row onto the last card", 0, [centre(4)], [2, 3, 4, 5, 1]],
    ["there and back to its own place", 0, [centre(1), centre(2), centre(0)], [1, 2, 3, 4, 5]],
    ["through the gap between cards", 2, [GAP], [1, 2, 3, 4, 5]],
    ["out of the grid", 1, [OUTSIDE], [1, 2, 3, 4, 5]],
    ["over another card and on out of the grid", 1, [centre(0), OUTSIDE], [2, 1, 3, 4, 5]],
  ])("%s", (_name, from, path, pages) => {
    expect(dragAlong(initialEntries(5), from, path).pages).toEqual(pages);
  });

  it("stays a click while the pointer moves less than the start distance", () => {
    const drag = pressCard(initialEntries(3), 1, 100, 100);
    const still = dragStep(drag, initialEntries(3), 103, 102, 0);
    expect(still.drag.moving).toBe(false);
    expect(still.entries.map((e) => e.page)).toEqual([1, 2, 3]);
    // Once started, it goes on even when the pointer comes back near the press.
    const started = dragStep(still.drag, still.entries, 110, 100, 1);
    expect(started.drag.moving).toBe(true);
    expect(dragStep(started.drag, started.entries, 100, 100, 0).entries.map((e) => e.page)).toEqual([2, 1, 3]);
  });

  it("moves a turned or deleted page with its marks, and keeps the order to go back to", () => {
    const entries = initialEntries(3).map((e) => (e.page === 3 ? toggledDeleted(e) : e.page === 2 ? turned(e, 90) : e));
    const { drag, list } = dragAlong(entries, 2, [centre(0)]);
    expect(list).toEqual([
      { page: 3, rotate: 0, deleted: true },
      { page: 1, rotate: 0, deleted: false },
      { page: 2, rotate: 90, deleted: false },
    ]);
    expect(drag.before).toBe(entries);
  });

  it("finds the card under a point only inside a card", () => {
    expect(cardAt(boxes, 0, 0)).toBe(0);
    expect(cardAt(boxes, 150, 100)).toBeNull();
    expect(cardAt(boxes, 330, 209)).toBeNull();
    expect(cardAt(boxes, 330, 210)).toBeNull();
    expect(cardAt(boxes, 170, 300)).toBe(4);
    expect(cardAt([], 10, 10)).toBeNull();
  });

  it.each([
    ["in the middle", 300, 0],
    ["just inside the band at the top", 100 + EDGE_BAND - 1, -1],
    ["at the top edge", 100, -EDGE_MAX_STEP],
    ["above the area", 40, -EDGE_MAX_STEP],
    ["half way into the band at the bottom", 500 - EDGE_BAND / 2, EDGE_MAX_STEP / 2],
    ["below the area", 900, EDGE_MAX_STEP],
  ])("scrolls a dragged card's area by the pointer's nearness to its edge: %s", (_name, y, step) => {
    expect(edgeScrollStep(y, 100, 500)).toBe(step);
  });

  it("splits an area lower than two bands between its edges", () => {
    expect(edgeScrollStep(110, 100, 140)).toBeLessThan(0);
    expect(edgeScrollStep(130, 100, 140)).toBeGreaterThan(0);
    expect(edgeScrollStep(120, 100, 140)).toBe(0);
    expect(edgeScrollStep(120, 100, 100)).toBe(0);
  });
});
