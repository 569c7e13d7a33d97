import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// The job queue's commands and events. Field names are the wire names.

export type JobKind = "video" | "image" | "docs" | "pdf" | "compress" | "recorder";

/**
 * The options each kind of job is queued with, by kind. The screens own these
 * types, so the layer above them names each kind's row (`declare module`); a kind
 * without a row cannot be queued.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled in by the app
export interface JobOptions {}

export type JobStatus =
  | { state: "queued" }
  // progress is null while the job cannot tell how far it is (a program that says nothing until it ends)
  | { state: "running"; progress: number | null }
  | { state: "done"; outputs: string[] }
  | { state: "failed"; error: string }
  | { state: "cancelled" };

export interface Job {
  id: string;
  tool: JobKind;
  inputs: string[];
  outputDir: string;
  options: unknown;
  status: JobStatus;
}

export const jobsApi = {
  enqueueJobs: <K extends JobKind>(tool: K, inputs: string[], options: JobOptions[K], outputDir: string) =>
    call<string[]>("enqueue_jobs", { tool, inputs, options, outputDir }),
  cancelJob: (id: string) => call<boolean>("cancel_job", { id }),
  cancelAll: () => call<null>("cancel_all"),
  listJobs: () => call<Job[]>("list_jobs"),
};

export interface JobEventHandlers {
  progress: (id: string, progress: number | null) => void;
  status: (id: string, status: JobStatus) => void;
}

/** Resolves once both job listeners are registered, with a function that removes both. */
export async function subscribeJobEvents(handlers: JobEventHandlers): Promise<Unlisten> {
  const offProgress = listenEvent<{ id: string; progress: number | null }>("job://progress", (p) =>
    handlers.progress(p.id, p.progress),
  );
  const offStatus = listenEvent<{ id: string; status: JobStatus }>("job://status", (p) =>
    handlers.status(p.id, p.status),
  );
  return () => {
    offProgress();
    offStatus();
  };
}
