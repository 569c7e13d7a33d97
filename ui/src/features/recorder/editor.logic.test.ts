import { describe, expect, it } from "vitest";
import {
  cardSeconds,
  exportedLength,
  newPart,
  playbackTarget,
  removePart,
  splitAt,
  timeAtClick,
  titleCards,
  toSegments,
  updatePart,
  waveBars,
  type EditPart,
} from "./editor.logic";

const spans = (parts: readonly EditPart[]) => parts.map((p) => [p.start, p.end]);

/** Parts at the given spans, optionally with a speed and a mute flag. */
function parts(...list: [number, number, number?, boolean?][]): EditPart[] {
  return list.map(([start, end, speed, muted]) => newPart(start, end, speed, muted));
}

describe("splitAt", () => {
  it.each([
    ["inside the part", 4, [[0, 4], [4, 10]]],
    ["exactly the margin after the start", 0.1, [[0, 0.1], [0.1, 10]]],
    ["exactly the margin before the end", 9.9, [[0, 9.9], [9.9, 10]]],
    ["nearer than the margin to the start", 0.05, [[0, 10]]],
    ["nearer than the margin to the end", 9.95, [[0, 10]]],
    ["at the very end (no part there)", 10, [[0, 10]]],
    ["after the end", 12, [[0, 10]]],
  ])("%s", (_what, t, expected) => {
    expect(spans(splitAt(parts([0, 10]), t))).toEqual(expected);
  });

  it("splits only the part under the playhead, in place, keeping its speed and mute", () => {
    const list = parts([0, 2], [2, 6, 2, true], [8, 10]);
    const split = splitAt(list, 3);
    expect(spans(split)).toEqual([[0, 2], [2, 3], [3, 6], [8, 10]]);
    expect(split[0]).toBe(list[0]);
    expect(split.slice(1, 3).map((p) => [p.speed, p.muted])).toEqual([[2, true], [2, true]]);
    // Both halves are new parts: a selection of the old one selects nothing.
    expect(split.some((p) => p.id === list[1]!.id)).toBe(false);
    expect(new Set(split.map((p) => p.id)).size).toBe(4);
  });

  it("does nothing in a gap", () => {
    const list = parts([0, 2], [5, 8]);
    expect(splitAt(list, 3)).toBe(list);
  });
});

describe("playbackTarget", () => {
  // Three parts with the middle one deleted, and the stretch before the first gone too.
  const list = parts([1, 3], [6, 9]);
  it.each([
    ["inside a part stays", 2, 2],
    ["at a part's start stays", 6, 6],
    ["before the first part jumps to it", 0, 1],
    ["in the gap jumps to the next part", 3, 6],
    ["in the middle of the gap", 4.5, 6],
    ["at the end of the last part pauses", 9, null],
    ["after the last part pauses", 12, null],
  ])("%s", (_what, t, expected) => {
    expect(playbackTarget(list, t)).toBe(expected);
  });

  it("has nowhere to go without parts", () => {
    expect(playbackTarget([], 0)).toBeNull();
  });
});

describe("toSegments", () => {
  it("sorts by start, drops ids and skips deleted stretches", () => {
    const [a, b, c] = parts([0, 3], [3, 6, 1.5], [6, 9, 1, true]);
    const list = removePart([c!, a!, b!], b!.id);
    expect(toSegments(list)).toEqual([
      { start: 0, end: 3, speed: 1, muted: false },
      { start: 6, end: 9, speed: 1, muted: true },
    ]);
  });
});

describe("exportedLength", () => {
  it.each([
    ["normal speed", [[0, 10, 1]], 10],
    ["double speed halves", [[0, 10, 2]], 5],
    ["half speed doubles", [[0, 10, 0.5]], 20],
    ["a deleted middle drops its span", [[0, 3, 1], [6, 9, 1]], 6],
    ["no parts", [], 0],
  ] as [string, [number, number, number][], number][])("%s", (_what, list, expected) => {
    expect(exportedLength(parts(...list))).toBeCloseTo(expected);
  });

  it.each([
    ["an opening and a closing card", "Welcome", "Bye", 3, [[0, 10, 1]], 16],
    ["an opening card only", "Welcome", " ", 3, [[0, 10, 1]], 13],
    ["blank card texts", " ", "\n", 3, [[0, 10, 1]], 10],
    ["cards beside faster parts", "Hi", "Bye", 2.5, [[0, 10, 2]], 10],
  ] as [string, string, string, number, [number, number, number][], number][])(
    "counts the title cards: %s",
    (_what, opening, closing, seconds, list, expected) => {
      expect(exportedLength(parts(...list), titleCards(opening, closing, seconds))).toBeCloseTo(expected);
    },
  );

  it("follows speed changes", () => {
    const list = parts([0, 10]);
    expect(exportedLength(updatePart(list, list[0]!.id, { speed: 2 }))).toBe(5);
  });
});

describe("titleCards", () => {
  it.each([
    ["blank texts give no cards", "  ", "\n \r\n ", 3, {}],
    ["trimmed text", "  Hello  ", "", 3, { intro: { text: "Hello", seconds: 3 } }],
    [
      "only the first four lines, any line break",
      "1\r\n2\n3\r\n4\n5\n6",
      "Bye",
      2.5,
      { intro: { text: "1\n2\n3\n4", seconds: 2.5 }, outro: { text: "Bye", seconds: 2.5 } },
    ],
    ["closing only", "", "The end", 4, { outro: { text: "The end", seconds: 4 } }],
  ])("%s", (_what, opening, closing, seconds, expected) => {
    expect(titleCards(opening, closing, seconds)).toEqual(expected);
  });
});

describe("cardSeconds", () => {
  it.each([
    ["", 3],
    ["abc", 3],
    ["0", 3],
    ["15", 10],
    ["-2", 1],
    ["2.5", 2.5],
    ["7", 7],
  ])("%j gives %d", (typed, expected) => {
    expect(cardSeconds(typed)).toBe(expected);
  });
});

describe("waveBars", () => {
  it("spreads the peaks over the width, centred, at least one unit tall", () => {
    expect(waveBars([1, 0, 0.5])).toEqual([
      { x: 0, y: 0, width: 399.5, height: 48 },
      { x: 400, y: 23.5, width: 399.5, height: 1 },
      { x: 800, y: 12, width: 399.5, height: 24 },
    ]);
  });
});

describe("timeAtClick", () => {
  const box = { left: 100, width: 400 };
  it.each([
    ["the box's left edge", 100, 0],
    ["a quarter of the way", 200, 2.5],
    ["the box's right edge", 500, 10],
    ["left of the box", 60, 0],
    ["right of the box", 530, 10],
  ])("a click at %s", (_what, x, expected) => {
    expect(timeAtClick(x, box, 10)).toBe(expected);
  });

  it("gives no time on a box that is not laid out", () => {
    expect(timeAtClick(120, { left: 100, width: 0 }, 10)).toBeNull();
  });
});
