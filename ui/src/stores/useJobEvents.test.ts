import { afterEach, describe, expect, it, vi } from "vitest";
import type { Job } from "../bridge/api/jobs";
import { fakeShell } from "../bridge/fakeShell";

const listed: Job[] = [
  { id: "a", tool: "docs", inputs: ["/a.docx"], outputDir: "/o", options: {}, status: { state: "running", progress: 0.2 } },
];

async function load(shell: ReturnType<typeof fakeShell>) {
  vi.resetModules();
  vi.stubGlobal("window", { __RUVO__: shell.internals, localStorage: undefined });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const wiring = await import("./useJobEvents");
  const { useJobsStore } = await import("./jobs");
  const { useSettingsStore } = await import("./settings");
  return { ...wiring, useJobsStore, useSettingsStore };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("jobs wiring", () => {
  it("lists jobs only once both listeners are in place, and events merge over the answer", async () => {
    const shell = fakeShell("main", (call) => {
      if (call.cmd === "list_jobs") {
        // The answer is already in flight when a newer event arrives.
        expect(shell.listeners.size).toBe(2);
        return listed;
      }
      return null;
    });
    const { startJobWiring, useJobsStore } = await load(shell);
    const stop = startJobWiring();
    await flush();
    expect(shell.calls.map((c) => c.cmd)).toEqual(["list_jobs"]);
    expect(useJobsStore.getState().jobs.get("a")!.status).toEqual({ state: "running", progress: 0.2 });

    shell.internals.dispatch("job://progress", { id: "a", progress: 0.7 });
    useJobsStore.getState().sync(listed); // a stale answer arriving late
    expect(useJobsStore.getState().jobs.get("a")!.status).toEqual({ state: "running", progress: 0.7 });

    stop();
    expect(shell.listeners.size).toBe(0);
  });

  it("counts each job seen reaching done once, known or not", async () => {
    const shell = fakeShell("main", (call) => (call.cmd === "list_jobs" ? listed : null));
    const { startJobWiring, useJobsStore, useSettingsStore } = await load(shell);
    const stop = startJobWiring();
    await flush();
    const done = { state: "done", outputs: ["/o/a.pdf"] };
    shell.internals.dispatch("job://status", { id: "unknown", status: done });
    shell.internals.dispatch("job://status", { id: "a", status: done });
    shell.internals.dispatch("job://status", { id: "a", status: done });
    expect(useSettingsStore.getState().successfulJobs).toBe(2);
    expect(useJobsStore.getState().jobs.has("unknown")).toBe(false);
    expect(useJobsStore.getState().jobs.get("a")!.status).toEqual(done);
    stop();
  });

  it("a job that ends before a list answer names it shows as ended, and a cleared one stays away", async () => {
    const shell = fakeShell("main", (call) => (call.cmd === "list_jobs" ? [] : null));
    const { startJobWiring, useJobsStore } = await load(shell);
    const stop = startJobWiring();
    await flush();
    const done = { state: "done", outputs: ["/o/b.pdf"] };
    shell.internals.dispatch("job://status", { id: "b", status: done });
    // The answer to the Start's list call was taken while the job still ran.
    const running: Job = { ...listed[0]!, id: "b", status: { state: "running", progress: 0.1 } };
    useJobsStore.getState().sync([running], ["b"]);
    expect(useJobsStore.getState().jobs.get("b")!.status).toEqual(done);

    useJobsStore.getState().clearFinished();
    shell.internals.dispatch("job://status", { id: "b", status: done });
    useJobsStore.getState().sync([running]);
    expect(useJobsStore.getState().jobs.has("b")).toBe(false);
    stop();
  });

  it("stopped before the listeners are in place: removes them and never lists", async () => {
    const shell = fakeShell();
    const { startJobWiring } = await load(shell);
    const stop = startJobWiring();
    stop();
    await flush();
    expect(shell.listeners.size).toBe(0);
    expect(shell.calls).toEqual([]);
  });
});
