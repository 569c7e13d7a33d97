import { describe, expect, it } from "vitest";
import type { Shortcuts } from "../../bridge/api/prefs";
import { accelFromKeyEvent, accelLabel, isRegistered, needsPrintScreenGuide, newestAnswers, toggledLanguages, type KeyPress } from "./shortcuts.logic";

type Held = "ctrl" | "meta" | "alt" | "shift";

function press(code: string, key: string, held: Held[] = []): KeyPress {
  return {
    code,
    key,
    ctrlKey: held.includes("ctrl"),
    metaKey: held.includes("meta"),
    altKey: held.includes("alt"),
    shiftKey: held.includes("shift"),
  };
}

describe("accelFromKeyEvent", () => {
  it.each<[string, KeyPress, string | null]>([
    ["Ctrl+Shift+X", press("KeyX", "X", ["ctrl", "shift"]), "CommandOrControl+Shift+X"],
    ["Ctrl, Alt and Shift with T", press("KeyT", "T", ["ctrl", "alt", "shift"]), "CommandOrControl+Alt+Shift+T"],
    ["Alt+Shift+2, named by position not by the typed @", press("Digit2", "@", ["shift", "alt"]), "Alt+Shift+2"],
    ["Meta counts as Ctrl", press("KeyA", "a", ["meta"]), "CommandOrControl+A"],
    ["a layout's letter is ignored for the position", press("KeyQ", "a", ["ctrl"]), "CommandOrControl+Q"],
    ["Ctrl+F5", press("F5", "F5", ["ctrl"]), "CommandOrControl+F5"],
    ["F13 alone", press("F13", "F13"), "F13"],
    ["F24 alone", press("F24", "F24"), "F24"],
    ["Print Screen alone", press("PrintScreen", "PrintScreen"), "PrintScreen"],
    ["Print Screen by its key value only", press("", "PrintScreen"), "PrintScreen"],
    ["Alt+Print Screen", press("PrintScreen", "PrintScreen", ["alt"]), "Alt+PrintScreen"],
    ["X alone", press("KeyX", "x"), null],
    ["Shift counts as a modifier", press("KeyX", "X", ["shift"]), "Shift+X"],
    ["F5 alone", press("F5", "F5"), null],
    ["F12 alone", press("F12", "F12"), null],
    ["F25 is no key name", press("F25", "F25", ["ctrl"]), null],
    ["Ctrl with an arrow", press("ArrowUp", "ArrowUp", ["ctrl"]), null],
    ["Alt with Space", press("Space", " ", ["alt"]), null],
    ["Ctrl with a keypad digit", press("Numpad1", "1", ["ctrl"]), null],
    ["Ctrl with Enter", press("Enter", "Enter", ["ctrl"]), null],
    ["Ctrl pressed alone", press("ControlLeft", "Control", ["ctrl"]), null],
    ["Shift pressed alone", press("ShiftLeft", "Shift", ["shift"]), null],
    ["AltGr pressed alone", press("AltRight", "AltGraph", ["alt", "ctrl"]), null],
    ["Meta pressed alone", press("MetaLeft", "Meta", ["meta"]), null],
  ])("%s", (_, event, expected) => {
    expect(accelFromKeyEvent(event)).toBe(expected);
  });
});

describe("accelLabel", () => {
  it.each([
    ["CommandOrControl+Shift+X", "Ctrl + Shift + X"],
    ["PrintScreen", "PrtScn"],
    ["Alt+Shift+PrintScreen", "Alt + Shift + PrtScn"],
    ["F13", "F13"],
  ])("%s reads %s", (accel, label) => {
    expect(accelLabel(accel)).toBe(label);
  });
});

describe("isRegistered", () => {
  const statuses: [string, boolean][] = [
    ["CommandOrControl+Shift+X", true],
    ["CommandOrControl+Shift+T", false],
  ];
  it.each([
    ["CommandOrControl+Shift+X", true],
    ["CommandOrControl+Shift+T", false],
    // The native side has not said anything about it: not known to be taken.
    ["CommandOrControl+Shift+R", true],
    ["commandorcontrol+shift+t", true],
  ])("%s: %j", (accel, expected) => {
    expect(isRegistered(statuses, accel)).toBe(expected);
  });
});

describe("toggledLanguages", () => {
  it.each<[string[], string, boolean, string[] | null]>([
    [["eng"], "amh", true, ["eng", "amh"]],
    [["amh"], "eng", true, ["amh", "eng"]],
    [["eng", "amh"], "eng", false, ["amh"]],
    [["eng"], "eng", false, null],
    [["amh"], "amh", false, null],
    [["eng"], "eng", true, null],
  ])("%j, %s ticked %j: %j", (current, code, ticked, expected) => {
    expect(toggledLanguages(current, code, ticked)).toEqual(expected);
  });
});

describe("needsPrintScreenGuide", () => {
  const base: Shortcuts = {
    image: "CommandOrControl+Shift+X",
    text: "CommandOrControl+Shift+T",
    record: "CommandOrControl+Shift+R",
    color: "CommandOrControl+Shift+C",
  };
  it.each<[Partial<Shortcuts>, boolean, boolean]>([
    [{ color: "PrintScreen" }, true, true],
    [{ image: "Alt+PrintScreen" }, true, true],
    [{ color: "PrintScreen" }, false, false],
    [{}, true, false],
  ])("%j, key kept %j: %j", (change, kept, expected) => {
    expect(needsPrintScreenGuide({ ...base, ...change }, kept)).toBe(expected);
  });
});

describe("newestAnswers", () => {
  it("keeps the newest question's answer when an older one arrives after it", async () => {
    const ask = newestAnswers();
    const kept: string[] = [];
    let answerFirst: (value: string) => void = () => {};
    const first = ask(new Promise<string>((resolve) => (answerFirst = resolve)), (a) => kept.push(a));
    await ask(Promise.resolve("saved"), (a) => kept.push(a));
    answerFirst("opened");
    await first;
    expect(kept).toEqual(["saved"]);
    await ask(Promise.resolve("refreshed"), (a) => kept.push(a));
    expect(kept).toEqual(["saved", "refreshed"]);
  });

  it("hands a refusal to the asker", async () => {
    const ask = newestAnswers();
    await expect(ask(Promise.reject(new Error("refused")), () => {})).rejects.toThrow("refused");
  });
});
