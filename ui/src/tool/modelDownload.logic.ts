import { errorHasDetails, friendlyError, rawErrorText } from "../bridge/errors.logic";
import { textFor } from "../texts/texts.logic";
import { isCancelText } from "./toolPage.logic";
import type { TextKey } from "../texts/catalogue";

// The model store's failures, tested in order; the first match decides.
const RULES: ReadonlyArray<readonly [RegExp, TextKey]> = [
  [/checksum mismatch|larger than expected/i, "ai.failed.mismatch"],
  [/No space left|not enough space|os error 28\b|os error 112\b/i, "ai.failed.diskFull"],
  [/the download stalled/i, "ai.failed.stalled"],
  [/no connection to the download server/i, "ai.failed.offline"],
  [/the server refused the download/i, "ai.failed.refused"],
  [/certificate was not accepted/i, "ai.failed.insecure"],
  [/connection was lost/i, "ai.failed.lost"],
];

export interface DownloadFailure {
  /** What the user reads. */
  text: string;
  /** The native text, when the words above hide something of it. */
  details: string | null;
}

/** A failed model download in words, or null when the user cancelled it. */
export function modelDownloadFailure(failure: unknown): DownloadFailure | null {
  if (isCancelText(failure)) return null;
  const raw = rawErrorText(failure);
  const rule = RULES.find(([pattern]) => pattern.test(raw));
  if (rule) return { text: textFor(rule[1]), details: raw };
  return { text: friendlyError(failure), details: errorHasDetails(failure) ? raw : null };
}
