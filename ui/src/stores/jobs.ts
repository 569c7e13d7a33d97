import { create } from "zustand";
import type { Job, JobStatus } from "../bridge/api/jobs";
import {
  applyJobProgress,
  applyJobStatus,
  clearFinishedJobs,
  holdEarlyStatus,
  stillEarly,
  syncJobs,
  type JobMap,
} from "./jobs.logic";

interface JobsState {
  jobs: JobMap;
  // Ids the user cleared; the native side still lists them.
  cleared: ReadonlySet<string>;
  // Statuses of jobs no list answer has named yet.
  early: ReadonlyMap<string, JobStatus>;
  /** `queued` names the jobs just enqueued, in their order, so they show on top in it. */
  sync: (listed: readonly Job[], queued?: readonly string[]) => void;
  applyProgress: (id: string, progress: number | null) => void;
  applyStatus: (id: string, status: JobStatus) => void;
  clearFinished: () => void;
}

export const useJobsStore = create<JobsState>()((set) => ({
  jobs: new Map(),
  cleared: new Set(),
  early: new Map(),
  sync: (listed, queued) =>
    set((s) => {
      const jobs = syncJobs(s.jobs, listed, s.cleared, queued, s.early);
      return { jobs, early: stillEarly(s.early, jobs) };
    }),
  applyProgress: (id, progress) => set((s) => ({ jobs: applyJobProgress(s.jobs, id, progress) })),
  applyStatus: (id, status) =>
    set((s) => {
      if (s.jobs.has(id)) return { jobs: applyJobStatus(s.jobs, id, status) };
      return s.cleared.has(id) ? s : { early: holdEarlyStatus(s.early, id, status) };
    }),
  clearFinished: () => set((s) => clearFinishedJobs(s.jobs, s.cleared)),
}));
