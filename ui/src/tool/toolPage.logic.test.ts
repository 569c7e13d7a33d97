import { describe, expect, it, vi } from "vitest";
import type { Job, JobStatus } from "../bridge/api/jobs";
import {
  baseName,
  downloadedOfTotal,
  createStartGuard,
  extensionOf,
  filterAccepted,
  formatSize,
  hasActiveJobs,
  isCancelText,
  jobName,
  jobOperation,
  nameJobOperations,
  jobStatusLabel,
  jobsSummary,
  fileStem,
  mergeFiles,
  outputNameNote,
  moveItem,
  outputsLine,
  percentOf,
  percentSmaller,
  progressOf,
  runStart,
  startEnabled,
  textOption,
  toolJobs,
  type JobOptionFields,
} from "./toolPage.logic";

const job = (id: string, status: JobStatus, tool: Job["tool"] = "docs"): Job => ({
  id,
  tool,
  inputs: [`/in/${id}.md`],
  outputDir: "/out",
  options: {},
  status,
});

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [999, "999 B"],
    [1000, "1.0 KB"],
    [1_500_000, "1.5 MB"],
    // The unit is chosen before rounding.
    [999_999, "1000.0 KB"],
    [2_000_000_000_000, "2000.0 GB"],
  ])("%d -> %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));
});

describe("downloadedOfTotal", () => {
  it.each([
    // The speech model: whole megabytes.
    [12_345_678, 147_951_465, "12 of 148 MB"],
    [0, 147_951_465, "0 of 148 MB"],
    // Rounded down until the last byte has arrived.
    [147_951_464, 147_951_465, "147 of 148 MB"],
    [147_951_465, 147_951_465, "148 of 148 MB"],
    // Below 10 of the unit, one decimal: the face model and the language model.
    [560_911, 1_121_822, "0.5 of 1.1 MB"],
    [1_117_320_736, 1_117_320_736, "1.1 of 1.1 GB"],
    [999, 999, "999 of 999 B"],
  ])("%d of %d bytes -> %s", (done, total, text) => {
    const parts = downloadedOfTotal(done, total);
    expect(`${parts.done} of ${parts.total}`).toBe(text);
  });
});

describe("baseName and percentSmaller", () => {
  it.each([
    ["/home/u/a.docx", "a.docx"],
    ["C:\\Users\\u\\b.pdf", "b.pdf"],
    ["mixed/dir\\c.txt", "c.txt"],
    ["plain", "plain"],
  ])("baseName(%j) = %j", (path, name) => expect(baseName(path)).toBe(name));

  it.each([
    [100, 25, 75],
    [100, 150, -50],
    [0, 10, 0],
  ])("percentSmaller(%d, %d) = %d", (before, after, pct) => expect(percentSmaller(before, after)).toBe(pct));
});

describe("extensionOf", () => {
  it.each([
    ["/home/u/Report.DOCX", "docx"],
    ["C:\\Users\\u\\notes.md", "md"],
    ["/a/archive.tar.gz", "gz"],
    ["/dir/README", ""],
    // Only the file's own name counts, not a dot in a folder above it.
    ["/my.md/notes", ""],
    ["C:\\v1.2\\notes", ""],
  ])("%j -> %j", (path, ext) => expect(extensionOf(path)).toBe(ext));
});

describe("notes on output names", () => {
  it.each([
    ["/home/u/Pictures/Screenshot 2026-01-02.png", "Screenshot 2026-01-02"],
    ["C:\\Videos\\talk.final.mp4", "talk.final"],
    ["/in/.hidden", ".hidden"],
    ["/in/no-extension", "no-extension"],
  ])("the stem of %s is %s", (path, stem) => {
    expect(fileStem(path)).toBe(stem);
  });

  it("shows the name the output will have, not a placeholder", () => {
    const note = 'Saved as a new file "<name> (edited).png"; the original stays as it was.';
    expect(outputNameNote(note, "/shots/Screenshot 1.png")).toBe(
      'Saved as a new file "Screenshot 1 (edited).png"; the original stays as it was.',
    );
    expect(outputNameNote(note, null)).toBe('Saved as a new file "… (edited).png"; the original stays as it was.');
  });
});

describe("filterAccepted", () => {
  it.each<[string[], string[] | undefined, string[], number]>([
    [["/a.md", "/b.DOCX", "/c.exe"], ["md", "docx"], ["/a.md", "/b.DOCX"], 1],
    // A file without an extension is tested as a whole and left out.
    [["/dir/README", "/x.md"], ["md"], ["/x.md"], 1],
    // A dot in a folder name does not make an extension of the file.
    [["/my.md/notes"], ["md"], [], 1],
    // No accept list keeps everything, extension or not.
    [["/a.mkv", "/noext"], undefined, ["/a.mkv", "/noext"], 0],
  ])("%j with %j", (paths, accept, kept, skipped) => {
    expect(filterAccepted(paths, accept)).toEqual({ kept, skipped });
  });
});

describe("file list", () => {
  it("adds only paths not listed yet, after the old ones, each at its first place", () => {
    expect(mergeFiles(["/b", "/a"], ["/a", "/c", "/c", "/d"])).toEqual(["/b", "/a", "/c", "/d"]);
  });

  it.each<[number, number, string[]]>([
    [0, 1, ["b", "a", "c"]],
    [2, 1, ["a", "c", "b"]],
    [0, -1, ["a", "b", "c"]],
    [2, 3, ["a", "b", "c"]],
  ])("moveItem from %d to %d", (from, to, expected) => {
    expect(moveItem(["a", "b", "c"], from, to)).toEqual(expected);
  });

  it.each([
    [["/a"], "/out", true, false, true],
    [[], "/out", true, false, false],
    [["/a"], null, true, false, false],
    [["/a"], "/out", false, false, false],
    // A start still waiting for its answer keeps the button off.
    [["/a"], "/out", true, true, false],
  ])("Start with files %j, folder %j, canStart %j, pending %j: %j", (files, outputDir, canStart, pending, enabled) => {
    expect(startEnabled({ files, outputDir, canStart, pending })).toBe(enabled);
  });
});

describe("job rows", () => {
  it.each<[JobStatus, string, number | null]>([
    [{ state: "queued" }, "Waiting", 0],
    [{ state: "running", progress: 0.426 }, "43%", 0.426],
    // A program that tells nothing until it ends: working, with no figure made up.
    [{ state: "running", progress: null }, "Working…", null],
    [{ state: "done", outputs: ["/o/a.pdf"] }, "Done", 1],
    [{ state: "failed", error: "boom" }, "Failed", 0],
    [{ state: "cancelled" }, "Cancelled", 0],
  ])("%j reads %j at %d", (status, label, progress) => {
    expect(jobStatusLabel({ status })).toBe(label);
    expect(progressOf(status)).toBe(progress);
  });

  it("names every output after the arrow", () => {
    expect(outputsLine(["/o/a.pdf", "/o/b (1).pdf"])).toBe("→ a.pdf, b (1).pdf");
  });

  it("names a job after its input, and one that combines several after the first and the count of the others", () => {
    expect(jobName(["/in/a.png"])).toBe("a.png");
    expect(jobName(["/in/a.png", "/in/b.png", "/in/c.png"])).toBe("a.png and 2 more");
    expect(jobName([])).toBe("");
  });

  it("says what a job does in its own tool's words, read from the options it was queued with", () => {
    const namer = vi.fn((options: JobOptionFields) => textOption(options, "format"));
    nameJobOperations("video", namer);
    expect(jobOperation({ tool: "video", options: { format: "webm" } })).toBe("webm");
    expect(jobOperation({ tool: "video", options: { format: 3 } })).toBeNull();
    expect(namer).toHaveBeenCalledTimes(2);
  });

  it.each<[Job["tool"], unknown]>([
    // A tool whose jobs are all of one kind names none.
    ["compress", { mode: "quality" }],
    ["video", null],
    ["video", "webm"],
    ["video", undefined],
  ])("a %s job with %j says nothing of what it does", (tool, options) => {
    const namer = vi.fn(() => "named");
    nameJobOperations("video", namer);
    expect(jobOperation({ tool, options })).toBeNull();
    expect(namer).not.toHaveBeenCalled();
  });

  it("lists the tool's jobs in store order and sees active ones", () => {
    const jobs = new Map([
      ["1", job("1", { state: "done", outputs: [] })],
      ["2", job("2", { state: "running", progress: 0.1 }, "pdf")],
      ["3", job("3", { state: "cancelled" })],
    ]);
    const mine = toolJobs(jobs, "docs");
    expect(mine.map((j) => j.id)).toEqual(["1", "3"]);
    expect(hasActiveJobs(mine)).toBe(false);
    expect(hasActiveJobs(toolJobs(jobs, "pdf"))).toBe(true);
  });
});

describe("jobsSummary", () => {
  it.each<[JobStatus[], string]>([
    [[{ state: "queued" }, { state: "running", progress: 0.5 }], ""],
    [[{ state: "done", outputs: [] }, { state: "running", progress: 0.5 }], "1 of 2 done"],
    [[{ state: "done", outputs: [] }, { state: "failed", error: "x" }, { state: "failed", error: "y" }], "1 of 3 done, 2 failed"],
    [[{ state: "cancelled" }], "0 of 1 done"],
  ])("%j -> %j", (statuses, text) => {
    expect(jobsSummary(statuses.map((s, i) => job(String(i), s)))).toBe(text);
  });
});

describe("Start", () => {
  const request = { tool: "docs" as const, files: ["/a.md", "/b.docx"], options: { format: "pdf" }, outputDir: "/out" };

  it("queues the list in one call, then syncs the store from list_jobs with the queued ids in order", async () => {
    const listed = [job("2", { state: "queued" }), job("1", { state: "queued" })];
    const api = { enqueueJobs: vi.fn(async () => ["1", "2"]), listJobs: vi.fn(async () => listed) };
    const sync = vi.fn();
    expect(await runStart(api, request, sync)).toBeNull();
    expect(api.enqueueJobs).toHaveBeenCalledWith("docs", ["/a.md", "/b.docx"], { format: "pdf" }, "/out");
    expect(sync).toHaveBeenCalledWith(listed, ["1", "2"]);
  });

  it.each([
    // The parser's refusal is shown without its prefix.
    ["enqueue", "Invalid options: download the model first (it is needed once)", "download the model first (it is needed once)"],
    ["list", "File not found: /a.md", "The file was moved or deleted. Add it again."],
  ])("a failed %s call answers the friendly text and syncs nothing", async (which, raw, shown) => {
    const api = {
      enqueueJobs: vi.fn(async () => (which === "enqueue" ? Promise.reject(raw) : ["1"])),
      listJobs: vi.fn(async () => (which === "list" ? Promise.reject(raw) : [])),
    };
    const sync = vi.fn();
    expect(await runStart(api, request, sync)).toBe(shown);
    expect(sync).not.toHaveBeenCalled();
  });

  it("queues once when pressed twice before the first answer", async () => {
    const guard = createStartGuard();
    let answer!: () => void;
    const enqueue = vi.fn(() => new Promise<void>((resolve) => (answer = resolve)));
    const first = guard.run(enqueue);
    const second = guard.run(enqueue);
    expect(guard.pending).toBe(true);
    answer();
    expect(await first).toBe(true);
    expect(await second).toBe(false);
    expect(enqueue).toHaveBeenCalledTimes(1);
    // Once answered, the next press starts again, even after a failure.
    await guard.run(() => Promise.reject(new Error("x"))).catch(() => {});
    expect(await guard.run(async () => {})).toBe(true);
  });
});

describe("model download", () => {
  it.each<[unknown, boolean]>([
    ["Cancelled", true],
    ["download cancelled by the user", true],
    [new Error("Canceled"), true],
    ["No space left on device (os error 28)", false],
    [null, false],
    [undefined, false],
  ])("%j stopped by the user: %s", (failure, cancelled) => {
    expect(isCancelText(failure)).toBe(cancelled);
  });

  it.each([
    [50, 200, 25],
    [1, 3, 33],
    [200, 200, 100],
    // Nothing announced yet: no division by zero.
    [0, 0, 0],
  ])("%d of %d is %d%%", (done, total, percent) => expect(percentOf(done, total)).toBe(percent));
});
