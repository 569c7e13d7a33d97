import type { Job, JobKind, JobStatus } from "../bridge/api/jobs";
import { friendlyError, rawErrorText } from "../bridge/errors.logic";
import { isFinalStatus } from "../stores/jobs.logic";
import { fillText, textFor } from "../texts/texts.logic";
import type { TextKey } from "../texts/catalogue";

/** The text after the last "/" or "\"; the whole text when it has neither. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? path : path.slice(cut + 1);
}

/** A file's name without its last extension, as the native side names outputs after it. */
export function fileStem(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/**
 * A note on the name an output gets, whose "<name>" stands for the input's name:
 * filled with the given input's stem, or with "…" while there is none.
 */
export function outputNameNote(note: string, input: string | null | undefined): string {
  return note.replaceAll("<name>", input ? fileStem(input) : "…");
}

const SIZE_UNITS = ["B", "KB", "MB", "GB"] as const;

/** The largest decimal unit the size reaches, chosen before any rounding, and its value in bytes. */
function sizeUnit(bytes: number): { unit: number; scale: number } {
  let unit = 0;
  let scale = 1;
  while (bytes / scale >= 1000 && unit < SIZE_UNITS.length - 1) {
    scale *= 1000;
    unit++;
  }
  return { unit, scale };
}

/** Decimal units; the unit is chosen before rounding, so 999,999 bytes read "1000.0 KB". */
export function formatSize(bytes: number): string {
  const { unit, scale } = sizeUnit(bytes);
  const value = bytes / scale;
  return `${unit === 0 ? Math.round(value) : value.toFixed(1)} ${SIZE_UNITS[unit]}`;
}

/**
 * The received part and the whole of a download, both in the whole's unit:
 * { done: "12", total: "148 MB" } reads "12 of 148 MB". Whole numbers from 10 of
 * the unit up, one decimal below; the received part is rounded down, so it
 * reaches the whole only when the download is complete.
 */
export function downloadedOfTotal(done: number, total: number): { done: string; total: string } {
  const { unit, scale } = sizeUnit(total);
  const decimals = unit > 0 && total / scale < 10 ? 1 : 0;
  const step = 10 ** decimals;
  const whole = (Math.round((total / scale) * step) / step).toFixed(decimals);
  const part = done >= total ? whole : (Math.floor((done / scale) * step) / step).toFixed(decimals);
  return { done: part, total: `${whole} ${SIZE_UNITS[unit]}` };
}

/** Negative when the result grew. */
export function percentSmaller(before: number, after: number): number {
  return before > 0 ? Math.round((1 - after / before) * 100) : 0;
}

/** The file name's text after its last dot, in lower case; empty when the name has no dot. */
export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** Without an accept list every path is kept. */
export function filterAccepted(
  paths: readonly string[],
  accept?: readonly string[],
): { kept: string[]; skipped: number } {
  if (!accept) return { kept: [...paths], skipped: 0 };
  const allowed = new Set(accept.map((ext) => ext.toLowerCase()));
  const kept = paths.filter((path) => allowed.has(extensionOf(path)));
  return { kept, skipped: paths.length - kept.length };
}

/** A target outside the list leaves the list as it is. */
export function moveItem<T>(list: readonly T[], from: number, to: number): readonly T[] {
  if (to < 0 || to >= list.length || from < 0 || from >= list.length) return list;
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item as T);
  return next;
}

/** Appends the new paths; a path already listed keeps its first place. */
export function mergeFiles(list: readonly string[], added: readonly string[]): string[] {
  const seen = new Set(list);
  const next = [...list];
  for (const path of added) {
    if (seen.has(path)) continue;
    seen.add(path);
    next.push(path);
  }
  return next;
}

export function startEnabled(input: {
  files: readonly string[];
  outputDir: string | null;
  canStart: boolean;
  pending: boolean;
}): boolean {
  return input.files.length > 0 && input.outputDir !== null && input.canStart && !input.pending;
}

/** The jobs of one tool, in the store's order: newest first. */
export function toolJobs(jobs: ReadonlyMap<string, Job>, tool: JobKind): Job[] {
  return [...jobs.values()].filter((job) => job.tool === tool);
}

export function hasActiveJobs(jobs: readonly Job[]): boolean {
  return jobs.some((job) => !isFinalStatus(job.status));
}

export function jobStatusLabel({ status }: Pick<Job, "status">): string {
  if (status.state === "running") {
    return status.progress === null ? textFor("jobs.working") : `${Math.round(status.progress * 100)}%`;
  }
  return textFor(`jobs.${status.state}`);
}

/** How far a job is, from 0 to 1; null while it runs without a figure. */
export function progressOf(status: JobStatus): number | null {
  if (status.state === "running") return status.progress;
  return status.state === "done" ? 1 : 0;
}

/** The politely announced summary; empty until some job has finished. */
export function jobsSummary(jobs: readonly Job[]): string {
  if (!jobs.some((job) => isFinalStatus(job.status))) return "";
  const done = jobs.filter((job) => job.status.state === "done").length;
  const failed = jobs.filter((job) => job.status.state === "failed").length;
  const line = fillText(textFor("jobs.summary"), { done, total: jobs.length });
  return failed > 0 ? line + fillText(textFor("jobs.summaryFailed"), { n: failed }) : line;
}

/** The name a job is listed under: its input, or its first input and how many more it combines. */
export function jobName(inputs: readonly string[]): string {
  const first = baseName(inputs[0] ?? "");
  return inputs.length > 1 ? fillText(textFor("jobs.andMore"), { name: first, n: inputs.length - 1 }) : first;
}

/** A job's options as the native side lists them: the fields it was queued with, unchecked. */
export type JobOptionFields = Readonly<Record<string, unknown>>;

/** A text field of a job's options, or null when the field holds no text. */
export const textOption = (options: JobOptionFields, field: string): string | null => {
  const value = options[field];
  return typeof value === "string" ? value : null;
};

/** What one of a tool's jobs does, from the options it was queued with; null when they do not say. */
export type JobOperationNamer = (options: JobOptionFields) => string | null;

// Each tool's module names its own jobs as it loads: a tool's jobs are listed only on its
// own screen, which loads it. A tool whose jobs are all of one kind names none.
const operationNamers = new Map<JobKind, JobOperationNamer>();

export function nameJobOperations(tool: JobKind, namer: JobOperationNamer): void {
  operationNamers.set(tool, namer);
}

/** What the job does, in the words of the screen that started it; null when its options do not say. */
export function jobOperation(job: Pick<Job, "tool" | "options">): string | null {
  const { options } = job;
  if (typeof options !== "object" || options === null) return null;
  return operationNamers.get(job.tool)?.(options as JobOptionFields) ?? null;
}

export function outputsLine(outputs: readonly string[]): string {
  return `→ ${outputs.map(baseName).join(", ")}`;
}

export interface StartRequest<K extends JobKind, O> {
  tool: K;
  files: readonly string[];
  options: O;
  outputDir: string;
}

export interface StartApi<K extends JobKind, O> {
  enqueueJobs: (tool: K, inputs: string[], options: O, outputDir: string) => Promise<readonly string[]>;
  listJobs: () => Promise<Job[]>;
}

/**
 * Queues the list as one call, then brings the new jobs into the store.
 * Answers the friendly failure text, or null when the list may be emptied.
 */
export async function runStart<K extends JobKind, O>(
  api: StartApi<K, O>,
  request: StartRequest<K, O>,
  sync: (jobs: Job[], queued: readonly string[]) => void,
): Promise<string | null> {
  try {
    const queued = await api.enqueueJobs(request.tool, [...request.files], request.options, request.outputDir);
    sync(await api.listJobs(), queued);
    return null;
  } catch (failure) {
    return friendlyError(failure);
  }
}

/**
 * Lets one start run at a time. The button is disabled too, but two clicks can
 * land before the page redraws; the second one must not queue the files again.
 */
export function createStartGuard() {
  let pending = false;
  return {
    get pending() {
      return pending;
    },
    async run(start: () => Promise<void>): Promise<boolean> {
      if (pending) return false;
      pending = true;
      try {
        await start();
      } finally {
        pending = false;
      }
      return true;
    },
  };
}

/** The hint of the model prompt, by model id. */
export function modelHintKey(id: string): TextKey {
  if (id.startsWith("speech")) return "ai.whySpeech";
  if (id === "assistant") return "ai.whyText";
  return "ai.whyBackground";
}

/** How full a progress bar is, in whole percent. */
export function percentOf(done: number, total: number): number {
  return Math.round((done / Math.max(1, total)) * 100);
}

/** A download or install stopped by the user shows nothing. */
export function isCancelText(failure: unknown): boolean {
  return /cancel/i.test(rawErrorText(failure));
}
