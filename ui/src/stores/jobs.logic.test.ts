import { describe, expect, it } from "vitest";
import type { Job, JobStatus } from "../bridge/api/jobs";
import {
  applyJobProgress,
  applyJobStatus,
  clearFinishedJobs,
  holdEarlyStatus,
  isNewSuccess,
  stillEarly,
  mergeJobStatus,
  syncJobs,
  type JobMap,
} from "./jobs.logic";

const queued: JobStatus = { state: "queued" };
const running = (progress: number | null): JobStatus => ({ state: "running", progress });
const done: JobStatus = { state: "done", outputs: ["/out/a.pdf"] };
const failed: JobStatus = { state: "failed", error: "boom" };
const cancelled: JobStatus = { state: "cancelled" };

function job(id: string, status: JobStatus): Job {
  return { id, tool: "docs", inputs: [`/in/${id}.docx`], outputDir: "/out", options: { format: "pdf" }, status };
}

function jobs(...list: Job[]): JobMap {
  return new Map(list.map((j) => [j.id, j]));
}

describe("mergeJobStatus", () => {
  it.each<[string, JobStatus | undefined, JobStatus, JobStatus]>([
    ["nothing held takes the incoming", undefined, queued, queued],
    ["queued moves to running", queued, running(0), running(0)],
    ["running is not moved back to queued", running(0.3), queued, running(0.3)],
    ["lower progress is ignored", running(0.6), running(0.4), running(0.6)],
    ["equal progress is taken", running(0.6), running(0.6), running(0.6)],
    ["higher progress is taken", running(0.4), running(0.6), running(0.6)],
    ["running finishes", running(0.9), done, done],
    // Working without a figure comes after the figures a job reported and before its end.
    ["working without a figure follows a figure", running(0.1), running(null), running(null)],
    ["an earlier figure does not replace working", running(null), running(0.1), running(null)],
    ["the end's figure replaces working", running(null), running(1), running(1)],
    ["working ends", running(null), done, done],
    ["queued can fail straight away", queued, failed, failed],
    ["done stays done on cancelled", done, cancelled, done],
    ["done stays done on failed", done, failed, done],
    ["done stays done on running", done, running(0.1), done],
    ["done stays done on queued", done, queued, done],
    ["failed stays failed", failed, done, failed],
    ["cancelled stays cancelled", cancelled, running(0.5), cancelled],
  ])("%s", (_name, held, incoming, expected) => {
    expect(mergeJobStatus(held, incoming)).toEqual(expected);
  });
});

describe("job store actions", () => {
  it("progress is taken as it comes, but never on a finished or unknown job", () => {
    let state = jobs(job("a", running(0.6)), job("b", done), job("c", queued));
    state = applyJobProgress(state, "a", 0.4);
    state = applyJobProgress(state, "b", 0.5);
    state = applyJobProgress(state, "c", 0.1);
    state = applyJobProgress(state, "zz", 0.5);
    expect(state.get("a")!.status).toEqual(running(0.4));
    expect(state.get("b")!.status).toEqual(done);
    expect(state.get("c")!.status).toEqual(running(0.1));
    expect(state.has("zz")).toBe(false);
  });

  it("a status for an unknown job changes nothing", () => {
    const before = jobs(job("a", queued));
    expect(applyJobStatus(before, "zz", done)).toBe(before);
  });

  it("a stale list answer cannot move jobs back, adds new jobs on top and keeps unlisted ones", () => {
    const held = jobs(job("a", running(0.7)), job("b", done), job("kept", failed));
    const next = syncJobs(held, [job("a", running(0.2)), job("b", running(0.9)), job("new", queued)]);
    expect(next.get("a")!.status).toEqual(running(0.7));
    expect(next.get("b")!.status).toEqual(done);
    expect(next.get("new")!.status).toEqual(queued);
    expect(next.get("kept")!.status).toEqual(failed);
    expect([...next.keys()]).toEqual(["new", "a", "b", "kept"]);
  });

  // The native registry lists its jobs in no particular order.
  it.each<[string, string[], string[], string[]]>([
    ["queued jobs come first, in the order they were queued", ["y", "x", "z"], ["x", "y", "z"], ["x", "y", "z", "old"]],
    ["jobs queued elsewhere follow the ones just queued", ["other", "x"], ["x"], ["x", "other", "old"]],
    ["a queued id missing from the answer is not invented", ["x"], ["x", "ghost"], ["x", "old"]],
    ["a queued id already held keeps its place", ["old", "x"], ["old", "x"], ["x", "old"]],
    ["no queued ids: new jobs in the answer's order", ["y", "x"], [], ["y", "x", "old"]],
  ])("order: %s", (_name, listedIds, queuedIds, expected) => {
    const held = jobs(job("old", done));
    const next = syncJobs(held, listedIds.map((id) => job(id, queued)), new Set(), queuedIds);
    expect([...next.keys()]).toEqual(expected);
  });

  it("a job that ended before the list named it shows its end once the list brings it", () => {
    let early = holdEarlyStatus(new Map(), "x", running(0.5));
    early = holdEarlyStatus(early, "x", done);
    // The answer was taken while the job still ran.
    const next = syncJobs(jobs(job("old", done)), [job("x", running(0.1)), job("old", done)], new Set(), ["x"], early);
    expect(next.get("x")!.status).toEqual(done);
    expect(stillEarly(early, next).size).toBe(0);
    // A held status of a job not listed yet waits for a later answer.
    const later = holdEarlyStatus(early, "y", failed);
    expect([...stillEarly(later, next).keys()]).toEqual(["y"]);
    expect(next.has("y")).toBe(false);
  });

  it("an early status never moves a listed job back", () => {
    const early = holdEarlyStatus(new Map(), "x", running(0.2));
    expect(syncJobs(jobs(), [job("x", done)], new Set(), [], early).get("x")!.status).toEqual(done);
  });

  it("clear finished keeps only queued and running jobs and remembers the cleared ids", () => {
    const state = jobs(job("q", queued), job("r", running(0.1)), job("d", done), job("f", failed), job("c", cancelled));
    const cleared = clearFinishedJobs(state, new Set(["earlier"]));
    expect([...cleared.jobs.keys()]).toEqual(["q", "r"]);
    expect([...cleared.cleared].sort()).toEqual(["c", "d", "earlier", "f"]);
  });

  it("nothing finished: clearing changes nothing", () => {
    const state = jobs(job("q", queued));
    const before = new Set(["x"]);
    expect(clearFinishedJobs(state, before)).toEqual({ jobs: state, cleared: before });
  });

  it("cleared jobs stay gone when a later answer still lists them", () => {
    let state: JobMap = jobs(job("d", done), job("r", running(0.5)));
    const afterClear = clearFinishedJobs(state);
    state = syncJobs(afterClear.jobs, [job("d", done), job("r", done), job("n", queued)], afterClear.cleared, ["n"]);
    expect([...state.keys()]).toEqual(["n", "r"]);
    // A late event about a cleared job does not bring it back either.
    expect(applyJobStatus(state, "d", done)).toBe(state);
  });

  it.each<[string, JobMap, JobStatus, boolean]>([
    ["unknown job reaching done counts", jobs(), done, true],
    ["running job reaching done counts", jobs(job("a", running(0.5))), done, true],
    ["a repeated done does not count twice", jobs(job("a", done)), done, false],
    ["other states do not count", jobs(job("a", queued)), failed, false],
  ])("success count: %s", (_name, state, status, expected) => {
    expect(isNewSuccess(state, "a", status)).toBe(expected);
  });
});
