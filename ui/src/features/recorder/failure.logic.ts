import { friendlyError, rawErrorText } from "../../bridge/errors.logic";
import { fillText, textFor } from "../../texts/texts.logic";

/**
 * A recorder failure as the native side tells it: the reason, and for a recording that
 * could not be saved, the folder its recorded parts were kept in and the error's whole
 * text (recorder://finished); a failed command gives the reason alone.
 */
export type RecorderTrouble = {
  error: string;
  kept?: string | null;
  details?: string | null;
};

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
 * holds the recorded parts on a line of its own so that no reworded reason hides it,
 * and the native text under "Details" when the parts were kept or the reason is only
 * the general "something went wrong".
 */
export function recorderFailure({ error, kept, details }: RecorderTrouble): RecorderFailure {
  const raw = rawErrorText(error);
  const shown = friendlyError(raw);
  if (kept === undefined || kept === null) {
    return { shown, kept: null, details: shown === textFor("errors.generic") ? raw : null };
  }
  return {
    shown,
    kept: fillText(textFor("recorder.partsKept"), { folder: kept }),
    details: details ?? raw,
  };
}
