import { friendlyError, rawErrorText } from "../bridge/errors.logic";
import { textFor } from "../texts/texts.logic";
// Version order, the daily check rule and the download's progress, for the updater store.

export const UPDATE_CHECK_INTERVAL_MS = 86_400_000;
export const LAST_CHECK_KEY = "ruvo-update-last-check";

/** A version's numbers: each piece between ".", "+" and "-" by its leading digits, 0 without any. */
function versionPieces(version: string): number[] {
  return version.split(/[.+-]/).map((piece) => {
    const digits = /^\d+/.exec(piece);
    return digits ? Number(digits[0]) : 0;
  });
}

/**
 * -1, 0 or 1 as `a` is older than, the same as or newer than `b`. Missing
 * pieces count as 0 and tags count as 0, so "1.0" is "1.0.0" and
 * "1.2.0-beta.1" comes after "1.2.0".
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = versionPieces(a);
  const right = versionPieces(b);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference < 0 ? -1 : 1;
  }
  return 0;
}

/**
 * Whether the automatic check is due, given the stored time of the last
 * successful one. A missing, zero or unreadable time means never checked; a
 * time ahead of the clock (the clock was set back) does not hold checks off.
 */
export function checkIsDue(lastCheck: string | null, now: number): boolean {
  const last = lastCheck === null ? NaN : Number(lastCheck);
  if (!Number.isFinite(last) || last === 0) return true;
  return now - last >= UPDATE_CHECK_INTERVAL_MS || last > now;
}

/** Bytes received of the announced total, as the download's progress. */
export interface DownloadCount {
  total: number;
  received: number;
}

/** The progress to show: a fraction up to 1, or null while the total is unknown. */
export function downloadProgress({ total, received }: DownloadCount): number | null {
  return total > 0 ? Math.min(1, received / total) : null;
}

/** The banner's progress text: "…" while the total is unknown, else whole percent. */
export function progressLabel(progress: number | null): string {
  return progress === null ? "…" : `${Math.round(progress * 100)}%`;
}

// The words the check's own failures start with; the line that shows them says it already.
const CHECK_PREFIX = /^(\s*could not check for updates:\s*)+/i;
// The network's failures, which name the server's address: none of it helps the user.
const UNREACHABLE =
  /could not resolve|couldn't resolve|resolve host|failed to connect|could not connect|couldn't connect|connection (refused|reset|timed out)|timed? ?out|network is unreachable|no route to host/i;

/** What follows "Could not check for updates: " when a check fails: the reason, said once. */
export function checkFailureText(failure: unknown): string {
  const reason = rawErrorText(failure).replace(CHECK_PREFIX, "").trim();
  if (UNREACHABLE.test(reason)) return textFor("updates.unreachable");
  return friendlyError(reason);
}
