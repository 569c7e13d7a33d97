import { create } from "zustand";
import type { Job, JobStatus } from "../types";
import { applyJobProgress, applyJobStatus, clearFinishedJobs, syncJobs, type JobMap } from "./jobs.logic";

interface JobsState {
  jobs: JobMap;
  // Ids the user cleared; the native side still lists them.
  cleared: ReadonlySet<string>;
  /** `queued` names the jobs just enqueued, in their order, so they show on top in it. */
  sync: (listed: readonly Job[], queued?: readonly string[]) => void;
  applyProgress: (id: string, progress: number) => void;
  applyStatus: (id: string, status: JobStatus) => void;
  clearFinished: () => void;
}

export const useJobsStore = create<JobsState>()((set) => ({
  jobs: new Map(),
  cleared: new Set(),
  sync: (listed, queued) => set((s) => ({ jobs: syncJobs(s.jobs, listed, s.cleared, queued) })),
  applyProgress: (id, progress) => set((s) => ({ jobs: applyJobProgress(s.jobs, id, progress) })),
  applyStatus: (id, status) => set((s) => ({ jobs: applyJobStatus(s.jobs, id, status) })),
  clearFinished: () => set((s) => clearFinishedJobs(s.jobs, s.cleared)),
}));
