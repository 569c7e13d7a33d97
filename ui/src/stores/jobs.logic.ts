import type { Job, JobStatus } from "../types";

export type JobMap = ReadonlyMap<string, Job>;

export function isFinalStatus(status: JobStatus): boolean {
  return status.state === "done" || status.state === "failed" || status.state === "cancelled";
}

/**
 * Events and list answers arrive in any order; the held status wins whenever
 * taking the incoming one would move a job backwards.
 */
export function mergeJobStatus(held: JobStatus | undefined, incoming: JobStatus): JobStatus {
  if (!held) return incoming;
  if (isFinalStatus(held)) return held;
  if (held.state === "running" && incoming.state === "queued") return held;
  if (held.state === "running" && incoming.state === "running" && incoming.progress < held.progress) return held;
  return incoming;
}

export function syncJobs(jobs: JobMap, listed: readonly Job[]): Map<string, Job> {
  const next = new Map(jobs);
  for (const job of listed) {
    const held = next.get(job.id);
    next.set(job.id, { ...job, status: mergeJobStatus(held?.status, job.status) });
  }
  return next;
}

/** Progress events are taken as they come (no comparison), except on finished jobs. */
export function applyJobProgress(jobs: JobMap, id: string, progress: number): JobMap {
  const held = jobs.get(id);
  if (!held || isFinalStatus(held.status)) return jobs;
  const next = new Map(jobs);
  next.set(id, { ...held, status: { state: "running", progress } });
  return next;
}

export function applyJobStatus(jobs: JobMap, id: string, status: JobStatus): JobMap {
  const held = jobs.get(id);
  if (!held) return jobs;
  const merged = mergeJobStatus(held.status, status);
  if (merged === held.status) return jobs;
  const next = new Map(jobs);
  next.set(id, { ...held, status: merged });
  return next;
}

export function clearFinishedJobs(jobs: JobMap): JobMap {
  const next = new Map<string, Job>();
  for (const [id, job] of jobs) if (!isFinalStatus(job.status)) next.set(id, job);
  return next.size === jobs.size ? jobs : next;
}

/** Whether a status event marks a success the main window has not counted yet. */
export function isNewSuccess(jobs: JobMap, id: string, status: JobStatus): boolean {
  return status.state === "done" && jobs.get(id)?.status.state !== "done";
}
