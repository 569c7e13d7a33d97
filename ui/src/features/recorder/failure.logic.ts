import { friendlyError, rawErrorText } from "../../bridge/errors.logic";
import { fillText, textFor } from "../../texts/texts.logic";

// How the native side ends the text of a save that failed: where the recording's parts
// wait, and why not beside the output when they are elsewhere.
const KEPT_PARTS = /; the recorded parts are kept in "(.*)"(?: \(not beside the output: .*\))?$/s;

export type RecorderFailure = {
  /** The failure in the user's words. */
  shown: string;
  /** Where the parts of a recording that could not be saved wait, in the user's words. */
  kept: string | null;
  /** The native text, where the words above leave something of it out. */
  details: string | null;
};

/**
 * A recorder failure for the page: its reason in the user's words, the folder that
 * holds the recorded parts named apart so that no reworded reason hides it, and the
 * native text under "Details" when the parts were kept or the reason is only the
 * general "something went wrong".
 */
export function recorderFailure(failure: string): RecorderFailure {
  const raw = rawErrorText(failure);
  const kept = KEPT_PARTS.exec(raw);
  if (kept?.[1] === undefined) {
    const shown = friendlyError(raw);
    return { shown, kept: null, details: shown === textFor("errors.generic") ? raw : null };
  }
  return {
    shown: friendlyError(raw.slice(0, kept.index)),
    kept: fillText(textFor("recorder.partsKept"), { folder: kept[1] }),
    details: raw,
  };
}
