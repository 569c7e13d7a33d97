import type { Job, JobStatus } from "../bridge/api/jobs";

export type JobMap = ReadonlyMap<string, Job>;

export function isFinalStatus(status: JobStatus): boolean {
  return status.state === "done" || status.state === "failed" || status.state === "cancelled";
}

// A job without a figure reports it after its figures and before its end.
const progressRank = (progress: number | null) => (progress === null ? 1 - Number.EPSILON : progress);

/**
 * Events and list answers arrive in any order; the held status wins whenever
 * taking the incoming one would move a job backwards.
 */
export function mergeJobStatus(held: JobStatus | undefined, incoming: JobStatus): JobStatus {
  if (!held) return incoming;
  if (isFinalStatus(held)) return held;
  if (held.state === "running" && incoming.state === "queued") return held;
  if (held.state === "running" && incoming.state === "running" && progressRank(incoming.progress) < progressRank(held.progress)) return held;
  return incoming;
}

const NOTHING: ReadonlySet<string> = new Set();
const NO_STATUSES: ReadonlyMap<string, JobStatus> = new Map();

/**
 * Folds a list answer into the held jobs. Jobs new to the store go on top,
 * the ones just queued in the order they were queued; jobs the user cleared
 * stay away, since the native side keeps every job it ran.
 */
export function syncJobs(
  jobs: JobMap,
  listed: readonly Job[],
  cleared: ReadonlySet<string> = NOTHING,
  queued: readonly string[] = [],
  early: ReadonlyMap<string, JobStatus> = NO_STATUSES,
): Map<string, Job> {
  const incoming = new Map<string, Job>();
  for (const job of listed) if (!cleared.has(job.id)) incoming.set(job.id, job);
  const fresh = [...queued.filter((id) => incoming.has(id)), ...incoming.keys()].filter((id) => !jobs.has(id));
  const next = new Map<string, Job>();
  for (const id of [...fresh, ...jobs.keys()]) {
    if (next.has(id)) continue;
    const held = jobs.get(id);
    const job = incoming.get(id);
    if (!job) {
      next.set(id, held!);
      continue;
    }
    const merged = mergeJobStatus(held?.status, job.status);
    const hint = early.get(id);
    next.set(id, { ...job, status: hint ? mergeJobStatus(merged, hint) : merged });
  }
  return next;
}

/**
 * A job can end before the list answer that names it arrives; its status is
 * held until then, or the row would stay where the answer left it.
 */
export function holdEarlyStatus(
  early: ReadonlyMap<string, JobStatus>,
  id: string,
  status: JobStatus,
): ReadonlyMap<string, JobStatus> {
  const next = new Map(early);
  next.set(id, mergeJobStatus(early.get(id), status));
  return next;
}

/** The held statuses of jobs the store does not hold yet. */
export function stillEarly(early: ReadonlyMap<string, JobStatus>, jobs: JobMap): ReadonlyMap<string, JobStatus> {
  const next = new Map([...early].filter(([id]) => !jobs.has(id)));
  return next.size === early.size ? early : next;
}

/** Progress events are taken as they come (no comparison), except on finished jobs. */
export function applyJobProgress(jobs: JobMap, id: string, progress: number | null): JobMap {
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

/** Drops the finished jobs and remembers their ids, so no later list answer brings them back. */
export function clearFinishedJobs(
  jobs: JobMap,
  cleared: ReadonlySet<string> = NOTHING,
): { jobs: JobMap; cleared: ReadonlySet<string> } {
  const next = new Map<string, Job>();
  const gone = new Set(cleared);
  for (const [id, job] of jobs) {
    if (isFinalStatus(job.status)) gone.add(id);
    else next.set(id, job);
  }
  return next.size === jobs.size ? { jobs, cleared } : { jobs: next, cleared: gone };
}

/** Whether a status event marks a success the main window has not counted yet. */
export function isNewSuccess(jobs: JobMap, id: string, status: JobStatus): boolean {
  return status.state === "done" && jobs.get(id)?.status.state !== "done";
}
