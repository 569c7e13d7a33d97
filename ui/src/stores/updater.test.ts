import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShell, type Call } from "../bridge/fakeShell";
import { LAST_CHECK_KEY, UPDATE_CHECK_INTERVAL_MS } from "./updater.logic";

const NOW = Date.UTC(2026, 11, 15, 9);
const HOUR = 3_600_000;
const OFFER = { rid: 3, currentVersion: "1.0.0", version: "1.1.0", date: null, body: "Fixes" };

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

// The store reads the page's transport when it loads: each test loads a fresh one.
async function load(answer: (call: Call) => unknown, stored: Record<string, string> = {}) {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  const shell = fakeShell("main", answer);
  const storage = memoryStorage(stored);
  vi.stubGlobal("window", { __RUVO__: shell.internals, localStorage: storage });
  const { useUpdaterStore } = await import("./updater");
  return { shell, storage, store: useUpdaterStore };
}

const commands = (shell: ReturnType<typeof fakeShell>) => shell.calls.map((c) => c.cmd);

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("checkNow", () => {
  it("at start, a check 23 hours old is recent enough, but the settings button still checks", async () => {
    const { shell, store, storage } = await load(() => null, { [LAST_CHECK_KEY]: String(NOW - 23 * HOUR) });
    await store.getState().checkNow(false);
    expect(shell.calls).toEqual([]);
    expect(store.getState().state).toEqual({ at: "idle" });

    await store.getState().checkNow(true);
    expect(commands(shell)).toEqual(["plugin:updater|check"]);
    expect(store.getState().state).toEqual({ at: "none" });
    expect(storage.items.get(LAST_CHECK_KEY)).toBe(String(NOW));
  });

  it("at start, a check a day and 1 ms old is due; an offer becomes available and the time is stored", async () => {
    const { shell, store, storage } = await load(() => OFFER, { [LAST_CHECK_KEY]: String(NOW - UPDATE_CHECK_INTERVAL_MS - 1) });
    store.getState().dismiss();
    const checking = store.getState().checkNow(false);
    expect(store.getState().state).toEqual({ at: "checking" });
    await checking;
    expect(commands(shell)).toEqual(["plugin:updater|check"]);
    expect(store.getState()).toMatchObject({ state: { at: "available", version: "1.1.0" }, update: OFFER, dismissed: false });
    expect(storage.items.get(LAST_CHECK_KEY)).toBe(String(NOW));
  });

  it.each<[boolean, unknown]>([
    [false, { at: "idle" }],
    [true, { at: "error", message: "the update server could not be reached. Check the internet connection and try again." }],
  ])("a failed check (forced: %s) ends as %j and stores no time", async (force, state) => {
    const { store, storage } = await load(() => {
      throw "The network is unreachable";
    });
    await store.getState().checkNow(force);
    expect(store.getState().state).toEqual(state);
    expect(storage.items.has(LAST_CHECK_KEY)).toBe(false);
  });

  it("does not start a second check while one runs", async () => {
    let answer: (value: unknown) => void = () => {};
    const { shell, store } = await load(() => new Promise((resolve) => (answer = resolve)));
    const first = store.getState().checkNow(true);
    await store.getState().checkNow(true);
    answer(null);
    await first;
    expect(commands(shell)).toEqual(["plugin:updater|check"]);
  });
});

describe("install", () => {
  // A shell whose installation waits until the test lets it finish.
  async function installing(result: () => unknown = () => null) {
    let finish: () => void = () => {};
    const loaded = await load((call) => {
      if (call.cmd === "plugin:updater|check") return OFFER;
      if (call.cmd === "plugin:updater|download_and_install") return new Promise((resolve) => (finish = () => resolve(null)));
      return result();
    });
    await loaded.store.getState().checkNow(true);
    const done = loaded.store.getState().install();
    const progress = (payload: unknown) => {
      loaded.shell.internals.dispatch("updater://progress", payload);
      const state = loaded.store.getState().state;
      return state.at === "downloading" ? state.progress : state;
    };
    return { ...loaded, done, progress, finish: () => finish() };
  }

  it("without an announced size the progress stays unknown until the program restarts", async () => {
    const { shell, store, done, progress, finish } = await installing();
    expect(store.getState().state).toEqual({ at: "downloading", progress: null });
    expect(progress({ event: "Started", contentLength: null })).toBe(null);
    expect(progress({ event: "Progress", chunkLength: 4096 })).toBe(null);
    expect(progress({ event: "Finished" })).toBe(null);
    finish();
    await done;
    expect(shell.calls.slice(1)).toEqual([
      { cmd: "plugin:updater|download_and_install", args: { rid: 3 } },
      { cmd: "plugin:process|restart", args: {} },
    ]);
  });

  it("with an announced size each chunk moves the progress", async () => {
    const { done, progress, finish } = await installing();
    expect(progress({ event: "Started", contentLength: 1000 })).toBe(null);
    expect(progress({ event: "Progress", chunkLength: 250 })).toBe(0.25);
    expect(progress({ event: "Progress", chunkLength: 750 })).toBe(1);
    finish();
    await done;
  });

  it("a refused installation or a failed restart shows the error, and a new check offers it again", async () => {
    const refused = await load((call) => {
      if (call.cmd === "plugin:updater|check") return OFFER;
      throw "Cancelled";
    });
    await refused.store.getState().checkNow(true);
    await refused.store.getState().install();
    expect(refused.store.getState().state).toEqual({ at: "error", message: "Cancelled." });
    await refused.store.getState().checkNow(true);
    expect(refused.store.getState().state).toEqual({ at: "available", version: "1.1.0" });

    const { store, done, finish } = await installing(() => {
      throw "restart failed";
    });
    finish();
    await done;
    expect(store.getState().state).toEqual({ at: "error", message: "restart failed" });
  });

  it("without an offer does nothing", async () => {
    const { shell, store } = await load(() => null);
    await store.getState().install();
    expect(shell.calls).toEqual([]);
    expect(store.getState().state).toEqual({ at: "idle" });
  });
});
