import { describe, expect, it, vi } from "vitest";
import type { AppPrefs } from "../../bridge/api/prefs";
import { addressLabel, parallelChoiceValue, parallelChoices, parallelFromChoice, savePrefs, shownPrefs } from "./settings.logic";

describe("parallel jobs list", () => {
  it.each<[number, number | null, string[]]>([
    [4, null, ["auto", "1", "2", "3", "4"]],
    [1, null, ["auto", "1"]],
    [4, 2, ["auto", "1", "2", "3", "4"]],
    // A number from a hand-edited app.json stays visible.
    [2, 6, ["auto", "1", "2", "3", "4", "5", "6"]],
  ])("automatic %d, stored %j", (auto, stored, choices) => {
    expect(parallelChoices(auto, stored)).toEqual(choices);
  });

  it.each([null, 1, 2, 16])("%j survives the list's round trip", (value) => {
    expect(parallelFromChoice(parallelChoiceValue(value))).toBe(value);
  });

  it("takes the automatic number from the reply and keeps it out of the preferences", () => {
    expect(shownPrefs({ parallelJobs: null, hardwareEncoding: true, autoParallelJobs: 3 })).toEqual({
      prefs: { parallelJobs: null, hardwareEncoding: true },
      autoParallel: 3,
    });
  });
});

describe("savePrefs", () => {
  const shown: AppPrefs = { parallelJobs: 2, hardwareEncoding: false };

  it.each<[Partial<AppPrefs>, AppPrefs]>([
    [{ parallelJobs: null }, { parallelJobs: null, hardwareEncoding: false }],
    [{ parallelJobs: 3 }, { parallelJobs: 3, hardwareEncoding: false }],
    [{ hardwareEncoding: true }, { parallelJobs: 2, hardwareEncoding: true }],
  ])("sends the shown preferences with %j changed", async (change, sent) => {
    const save = vi.fn(async (prefs: AppPrefs) => ({ ...prefs, autoParallelJobs: 4 }));
    const outcome = await savePrefs(save, shown, change);
    expect(save).toHaveBeenCalledWith(sent);
    expect(outcome).toEqual({ ok: true, shown: { prefs: sent, autoParallel: 4 } });
  });

  it.each([
    ["parallel jobs must be between 1 and 16", "parallel jobs must be between 1 and 16"],
    ["Permission denied (os error 13)", "Windows didn't allow access to this file. Close any app that has it open, or choose another output folder."],
  ])("a refused save answers its alert text: %j", async (raw, alert) => {
    const outcome = await savePrefs(() => Promise.reject(raw), shown, { parallelJobs: 17 });
    expect(outcome).toEqual({ ok: false, error: alert });
  });

  it("shows the product page without its scheme", () => {
    expect(addressLabel("https://ruvotools.com/document-converter")).toBe("ruvotools.com/document-converter");
  });
});
