import { describe, expect, it } from "vitest";
import type { Job, JobStatus } from "../types";
import {
  applyJobProgress,
  applyJobStatus,
  clearFinishedJobs,
  isNewSuccess,
  mergeJobStatus,
  syncJobs,
  type JobMap,
} from "./jobs.logic";

const queued: JobStatus = { state: "queued" };
const running = (progress: number): JobStatus => ({ state: "running", progress });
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

  it("a stale list answer cannot move jobs back, adds new jobs and keeps unlisted ones", () => {
    const held = jobs(job("a", running(0.7)), job("b", done), job("kept", failed));
    const next = syncJobs(held, [job("a", running(0.2)), job("b", running(0.9)), job("new", queued)]);
    expect(next.get("a")!.status).toEqual(running(0.7));
    expect(next.get("b")!.status).toEqual(done);
    expect(next.get("new")!.status).toEqual(queued);
    expect(next.get("kept")!.status).toEqual(failed);
    // The order is the order the store first learned of the jobs.
    expect([...next.keys()]).toEqual(["a", "b", "kept", "new"]);
  });

  it("clear finished keeps only queued and running jobs", () => {
    const state = jobs(job("q", queued), job("r", running(0.1)), job("d", done), job("f", failed), job("c", cancelled));
    expect([...clearFinishedJobs(state).keys()]).toEqual(["q", "r"]);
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
