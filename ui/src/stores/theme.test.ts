import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShell } from "../bridge/fakeShell";

// A page with just enough of the browser for the theme: storage, the
// colour-scheme query, the root element's classes and the shell.
function fakePage(stored: string | null, systemDark: boolean, label = "main") {
  const shell = fakeShell(label);
  const storage = new Map<string, string>(stored === null ? [] : [["ruvo-settings", stored]]);
  const query = Object.assign(new EventTarget(), { matches: systemDark });
  const win = Object.assign(new EventTarget(), {
    __RUVO__: shell.internals,
    localStorage: { getItem: (k: string) => storage.get(k) ?? null },
    matchMedia: () => query,
  });
  const classes = new Set<string>();
  const doc = {
    documentElement: {
      classList: { toggle: (name: string, on: boolean) => (on ? classes.add(name) : classes.delete(name)) },
    },
  };
  vi.stubGlobal("window", win);
  vi.stubGlobal("document", doc);
  return {
    isDark: () => classes.has("dark"),
    toldNativeSide: () => shell.calls.filter((c) => c.cmd === "plugin:window|set_theme").map((c) => c.args.value),
    setSystemDark(dark: boolean) {
      query.matches = dark;
      query.dispatchEvent(new Event("change"));
    },
    writeFromAnotherWindow(theme: string) {
      storage.set("ruvo-settings", JSON.stringify({ state: { theme }, version: 0 }));
      win.dispatchEvent(Object.assign(new Event("storage"), { key: "ruvo-settings" }));
    },
  };
}

const record = (theme: string) => JSON.stringify({ state: { theme }, version: 0 });

async function initWith(page: ReturnType<typeof fakePage>) {
  vi.resetModules();
  const theme = await import("./theme");
  theme.initTheme();
  return page;
}

afterEach(() => vi.unstubAllGlobals());

describe("theme", () => {
  it("follows the system while the theme is 'system'", async () => {
    const page = await initWith(fakePage(null, false));
    expect(page.isDark()).toBe(false);
    page.setSystemDark(true);
    expect(page.isDark()).toBe(true);
    page.setSystemDark(false);
    expect(page.isDark()).toBe(false);
  });

  it("ignores the system under a fixed theme", async () => {
    const page = await initWith(fakePage(record("light"), true));
    expect(page.isDark()).toBe(false);
    page.setSystemDark(false);
    page.setSystemDark(true);
    expect(page.isDark()).toBe(false);
  });

  it("follows a theme written by another window", async () => {
    const page = await initWith(fakePage(record("light"), false));
    page.writeFromAnotherWindow("dark");
    expect(page.isDark()).toBe(true);
    page.writeFromAnotherWindow("system");
    expect(page.isDark()).toBe(false);
  });

  it("tells the native side each new choice, with the system's as null", async () => {
    const page = await initWith(fakePage(record("dark"), false));
    page.writeFromAnotherWindow("dark");
    page.writeFromAnotherWindow("light");
    page.setSystemDark(true);
    page.writeFromAnotherWindow("system");
    page.setSystemDark(false);
    expect(page.toldNativeSide()).toEqual(["dark", "light", null]);
  });

  it("leaves telling the native side to the main window", async () => {
    const page = await initWith(fakePage(record("dark"), false, "overlay-0"));
    page.writeFromAnotherWindow("light");
    expect(page.isDark()).toBe(false);
    expect(page.toldNativeSide()).toEqual([]);
  });
});
