import { describe, expect, it, vi } from "vitest";
import { texts } from "../../texts/catalogue";
import { MAX_ERROR_REPORTS, changelogSince, cutReport, scriptErrorReport, startErrorReporting, unhandledReport } from "./notices.logic";

describe("changelogSince", () => {
  const changelog = {
    "1.10.0": { "1": "ten" },
    "1.2.0": { "2": "two b", "1": "two a", "10": "two j" },
    "1.9.0": { "1": "nine" },
    "2.0.0": { "1": "future" },
  };

  it.each<[string | null, string, string[]]>([
    [null, "1.10.0", []],
    ["1.10.0", "1.10.0", []],
    ["1.10.0", "1.2.0", []],
    ["1.1.0", "1.2.0", ["1.2.0"]],
    // Newest first; a version past the installed one is left out.
    ["1.1.0", "1.10.0", ["1.10.0", "1.9.0", "1.2.0"]],
    ["1.2.0", "1.10", ["1.10.0", "1.9.0"]],
  ])("from %j to %j", (lastSeen, current, versions) => {
    expect(changelogSince(lastSeen, current, changelog).map((v) => v.version)).toEqual(versions);
  });

  it("reads each version's notes in their numbered order", () => {
    expect(changelogSince("1.1.0", "1.2.0", changelog)).toEqual([{ version: "1.2.0", notes: ["two a", "two b", "two j"] }]);
  });

  it("after an update from 0.9.0 to 1.0.0 lists the four notes of 1.0.0", () => {
    const since = changelogSince("0.9.0", "1.0.0", texts.changelog);
    expect(since.map((v) => v.version)).toEqual(["1.0.0"]);
    expect(since[0]!.notes).toHaveLength(4);
    expect(since[0]!.notes[1]).toBe("Fill & edit: add pictures, shapes and highlights to PDF pages.");
  });
});

describe("error reports", () => {
  const error = (message: string) => Object.assign(new Event("error"), { message: `Uncaught Error: ${message}`, error: new Error(message) });
  const rejection = (reason: unknown) => Object.assign(new Event("unhandledrejection"), { reason });

  it("sends at most five from one start; after stopping, nothing; started again, five more", () => {
    const page = new EventTarget();
    const send = vi.fn<(report: string) => Promise<null>>(() => Promise.resolve(null));
    let stop = startErrorReporting(page, send);
    for (let i = 1; i <= 6; i++) page.dispatchEvent(i % 2 ? error(`e${i}`) : rejection(`r${i}`));
    expect(send).toHaveBeenCalledTimes(MAX_ERROR_REPORTS);
    expect(send.mock.calls.map(([text]) => text.split("\n")[0])).toEqual([
      "e1",
      "Unhandled: r2",
      "e3",
      "Unhandled: r4",
      "e5",
    ]);

    stop();
    page.dispatchEvent(error("after"));
    expect(send).toHaveBeenCalledTimes(5);

    stop = startErrorReporting(page, send);
    for (let i = 0; i < 7; i++) page.dispatchEvent(error(`again ${i}`));
    expect(send).toHaveBeenCalledTimes(10);
    stop();
  });

  it("a failing send is dropped", async () => {
    const page = new EventTarget();
    const send = vi.fn(() => Promise.reject("offline"));
    const stop = startErrorReporting(page, send);
    page.dispatchEvent(error("boom"));
    await Promise.resolve();
    expect(send).toHaveBeenCalledOnce();
    stop();
  });

  it.each<[string, string]>([
    [scriptErrorReport({ message: "Uncaught boom" }), "Uncaught boom\n"],
    [unhandledReport("plain text"), "Unhandled: plain text"],
    [unhandledReport(42), "Unhandled: 42"],
    [unhandledReport(undefined), "Unhandled: undefined"],
  ])("%j", (report, expected) => {
    expect(report).toBe(expected);
  });

  it("an error object gives its message and stack", () => {
    const failure = new Error("bad");
    failure.stack = "Error: bad\n    at f (app.js:1:2)";
    expect(scriptErrorReport({ message: "Uncaught Error: bad", error: failure })).toBe("bad\nError: bad\n    at f (app.js:1:2)");
    expect(unhandledReport(failure)).toBe("Unhandled: bad\nError: bad\n    at f (app.js:1:2)");
  });

  it("cuts a report to its first 4,000 characters", () => {
    expect(cutReport("x".repeat(4000))).toHaveLength(4000);
    expect(cutReport("é".repeat(5000))).toBe("é".repeat(4000));
    // A character outside the basic plane counts once and is never split.
    expect(Array.from(cutReport("😀".repeat(4001)))).toHaveLength(4000);
  });
});
