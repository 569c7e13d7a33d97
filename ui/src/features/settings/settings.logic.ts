import type { AppPrefs, AppPrefsReply } from "../../bridge/api/prefs";
import { friendlyError } from "../../bridge/errors.logic";

/** The preferences as shown, with the number the native side runs at once when automatic. */
export interface ShownPrefs {
  prefs: AppPrefs;
  autoParallel: number;
}

export const AUTOMATIC = "auto";

export function shownPrefs(reply: AppPrefsReply): ShownPrefs {
  const auto = Number.isInteger(reply.autoParallelJobs) && reply.autoParallelJobs > 0 ? reply.autoParallelJobs : 1;
  return { prefs: { parallelJobs: reply.parallelJobs, hardwareEncoding: reply.hardwareEncoding }, autoParallel: auto };
}

/**
 * The entries of the parallel-jobs list: automatic, then 1 up to the automatic
 * number. A stored number beyond that (app.json edited by hand) is listed too,
 * so the list can still show it.
 */
export function parallelChoices(autoParallel: number, current: number | null): string[] {
  const top = Math.max(autoParallel, current ?? 0);
  return [AUTOMATIC, ...Array.from({ length: top }, (_, i) => String(i + 1))];
}

export function parallelChoiceValue(parallelJobs: number | null): string {
  return parallelJobs === null ? AUTOMATIC : String(parallelJobs);
}

export function parallelFromChoice(choice: string): number | null {
  return choice === AUTOMATIC ? null : Number(choice);
}

export type SaveOutcome = { ok: true; shown: ShownPrefs } | { ok: false; error: string };

/** Saves the shown preferences with one change; a refusal keeps what was shown. */
export async function savePrefs(
  save: (prefs: AppPrefs) => Promise<AppPrefsReply>,
  shown: AppPrefs,
  change: Partial<AppPrefs>,
): Promise<SaveOutcome> {
  try {
    return { ok: true, shown: shownPrefs(await save({ ...shown, ...change })) };
  } catch (failure) {
    return { ok: false, error: friendlyError(failure) };
  }
}

/** The address without its scheme, as the about block shows it. */
export function addressLabel(url: string): string {
  const at = url.indexOf("://");
  return at < 0 ? url : url.slice(at + 3);
}
