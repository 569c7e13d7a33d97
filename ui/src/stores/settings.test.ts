import { afterEach, describe, expect, it, vi } from "vitest";
import type { StateStorage } from "zustand/middleware";
import { createSettingsStore } from "./settings";
import { DEFAULT_SETTINGS, isDarkTheme, themeFromStored } from "./settings.logic";

class MemoryStorage implements StateStorage {
  writes = 0;
  constructor(public data = new Map<string, string>()) {}
  getItem = (name: string) => this.data.get(name) ?? null;
  setItem = (name: string, value: string) => {
    this.writes++;
    this.data.set(name, value);
  };
  removeItem = (name: string) => void this.data.delete(name);
}

function fields(state: object) {
  return Object.fromEntries(Object.entries(state).filter(([, v]) => typeof v !== "function"));
}

function loaded(raw: string | undefined) {
  const storage = new MemoryStorage(raw === undefined ? new Map() : new Map([["ruvo-settings", raw]]));
  const store = createSettingsStore(() => storage);
  return { storage, store };
}

afterEach(() => vi.restoreAllMocks());

describe("settings store loading", () => {
  it.each<[string, string | undefined, object]>([
    ["nothing stored gives the defaults", undefined, DEFAULT_SETTINGS],
    [
      "a partial record keeps the defaults for the rest",
      JSON.stringify({ state: { theme: "dark" }, version: 0 }),
      { ...DEFAULT_SETTINGS, theme: "dark" },
    ],
    [
      "a record without a version is used",
      JSON.stringify({ state: { outputDir: "/home/u/Out", successfulJobs: 7 } }),
      { ...DEFAULT_SETTINGS, outputDir: "/home/u/Out", successfulJobs: 7 },
    ],
    [
      "a version that is not a number counts as 0",
      JSON.stringify({ state: { crashReports: true }, version: "2" }),
      { ...DEFAULT_SETTINGS, crashReports: true },
    ],
    ["another version is not used", JSON.stringify({ state: { theme: "dark" }, version: 1 }), DEFAULT_SETTINGS],
    ["text that is not JSON is not used", "{not json", DEFAULT_SETTINGS],
    [
      "fields this version does not know are kept",
      JSON.stringify({ state: { future: [1, 2] }, version: 0 }),
      { ...DEFAULT_SETTINGS, future: [1, 2] },
    ],
  ])("%s", (_name, raw, expected) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { store, storage } = loaded(raw);
    expect(fields(store.getState())).toEqual(expected);
    expect(storage.writes).toBe(0);
  });

  it("the first change writes the whole record, unknown fields included", () => {
    const { store, storage } = loaded(JSON.stringify({ state: { theme: "light", future: "x" }, version: 0 }));
    store.getState().countSuccess();
    store.getState().countSuccess();
    store.getState().setReviewAsked();
    const written = JSON.parse(storage.data.get("ruvo-settings")!);
    expect(written).toEqual({
      state: { ...DEFAULT_SETTINGS, theme: "light", future: "x", successfulJobs: 2, reviewAsked: true },
      version: 0,
    });
  });

  it("works in memory when storage is unavailable", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = createSettingsStore(() => {
      throw new Error("storage disabled");
    });
    store.getState().setOutputDir("/tmp/out");
    expect(store.getState().outputDir).toBe("/tmp/out");
    expect(warn).toHaveBeenCalled();
  });
});

describe("theme", () => {
  it.each<[string | null, string]>([
    [JSON.stringify({ state: { theme: "dark" }, version: 0 }), "dark"],
    [JSON.stringify({ state: { theme: "light" } }), "light"],
    [JSON.stringify({ state: { theme: "system" } }), "system"],
    [JSON.stringify({ state: { theme: "purple" } }), "system"],
    [JSON.stringify({ state: null }), "system"],
    [JSON.stringify(null), "system"],
    ["{broken", "system"],
    [null, "system"],
  ])("stored %s reads as %s", (raw, expected) => {
    expect(themeFromStored(raw)).toBe(expected);
  });

  it.each([
    ["dark", false, true],
    ["light", true, false],
    ["system", true, true],
    ["system", false, false],
  ] as const)("%s with the system dark=%s is dark=%s", (theme, systemDark, expected) => {
    expect(isDarkTheme(theme, systemDark)).toBe(expected);
  });
});
