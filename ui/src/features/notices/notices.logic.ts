import { compareVersions } from "../../stores/updater.logic";
import type { TextTree } from "../../texts/catalogue";

export interface VersionNotes {
  version: string;
  notes: string[];
}

/**
 * The notes of every version after `lastSeen` up to `current`, newest first,
 * each version's notes in their numbered order. Nothing on a first run (no
 * version seen yet) or when `current` is not newer than `lastSeen`.
 */
export function changelogSince(lastSeen: string | null, current: string, changelog: TextTree): VersionNotes[] {
  if (lastSeen === null || compareVersions(current, lastSeen) <= 0) return [];
  return Object.keys(changelog)
    .filter((version) => compareVersions(version, lastSeen) > 0 && compareVersions(version, current) <= 0)
    .sort((a, b) => compareVersions(b, a))
    .map((version) => {
      const group = changelog[version];
      const notes = typeof group === "object" ? group : {};
      const numbered = Object.keys(notes).sort((a, b) => Number(a) - Number(b));
      return { version, notes: numbered.map((n) => notes[n]).filter((note): note is string => typeof note === "string") };
    });
}

export const MAX_ERROR_REPORTS = 5;
export const MAX_REPORT_LENGTH = 4000;

/** The first `MAX_REPORT_LENGTH` characters of a report. */
export function cutReport(text: string): string {
  const characters = Array.from(text);
  return characters.length <= MAX_REPORT_LENGTH ? text : characters.slice(0, MAX_REPORT_LENGTH).join("");
}

function messageAndStack(error: Error): string {
  return `${error.message}\n${error.stack ?? ""}`;
}

/** The report of a script error: its message, a line break and its stack. */
export function scriptErrorReport(event: { message?: string; error?: unknown }): string {
  if (event.error instanceof Error) return messageAndStack(event.error);
  return `${event.message ?? ""}\n`;
}

/** The report of a promise failure nobody handled. */
export function unhandledReport(reason: unknown): string {
  return `Unhandled: ${reason instanceof Error ? messageAndStack(reason) : String(reason)}`;
}

/**
 * Reports the page's script errors and unhandled promise failures through
 * `send`, at most `MAX_ERROR_REPORTS` of them from one start to its stop.
 * Answers the function that stops it.
 */
export function startErrorReporting(target: EventTarget, send: (report: string) => Promise<unknown>): () => void {
  let sent = 0;
  const report = (text: string) => {
    if (sent >= MAX_ERROR_REPORTS) return;
    sent++;
    send(cutReport(text)).catch(() => {});
  };
  const onError = (event: Event) => report(scriptErrorReport(event as ErrorEvent));
  const onUnhandled = (event: Event) => report(unhandledReport((event as PromiseRejectionEvent).reason));
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onUnhandled);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onUnhandled);
  };
}
