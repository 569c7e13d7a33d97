import { create } from "zustand";
import type { Job, JobStatus } from "../types";
import { applyJobProgress, applyJobStatus, clearFinishedJobs, syncJobs, type JobMap } from "./jobs.logic";

interface JobsState {
  jobs: JobMap;
  sync: (listed: readonly Job[]) => void;
  applyProgress: (id: string, progress: number) => void;
  applyStatus: (id: string, status: JobStatus) => void;
  clearFinished: () => void;
}

export const useJobsStore = create<JobsState>()((set) => ({
  jobs: new Map(),
  sync: (listed) => set((s) => ({ jobs: syncJobs(s.jobs, listed) })),
  applyProgress: (id, progress) => set((s) => ({ jobs: applyJobProgress(s.jobs, id, progress) })),
  applyStatus: (id, status) => set((s) => ({ jobs: applyJobStatus(s.jobs, id, status) })),
  clearFinished: () => set((s) => ({ jobs: clearFinishedJobs(s.jobs) })),
}));
