import { describe, expect, it } from "vitest";
import { rootClassesForLabel, viewForLabel } from "./windows.logic";

describe("views by window label", () => {
  it.each([
    ["main", { kind: "shell" }, []],
    ["overlay-2", { kind: "overlay", index: 2 }, ["capture-window"]],
    ["overlay-0", { kind: "overlay", index: 0 }, ["capture-window"]],
    ["preview", { kind: "preview" }, ["capture-window"]],
    ["recbar", { kind: "recbar" }, ["capture-window"]],
    ["cursor-ring", { kind: "cursorRing" }, ["capture-window", "transparent-window"]],
    ["something-else", { kind: "shell" }, ["capture-window"]],
  ])("%s", (label, view, classes) => {
    expect(viewForLabel(label)).toEqual(view);
    expect(rootClassesForLabel(label)).toEqual(classes);
  });
});
