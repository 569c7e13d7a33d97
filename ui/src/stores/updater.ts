import { create } from "zustand";
import { type DownloadEvent, isShell, shell, type UpdateOffer } from "../bridge/api/shell";
import { friendlyError } from "../bridge/errors.logic";
import { LAST_CHECK_KEY, checkFailureText, checkIsDue, downloadProgress, type DownloadCount } from "./updater.logic";

export type UpdaterStatus =
  | { at: "idle" }
  | { at: "checking" }
  | { at: "available"; version: string }
  | { at: "none" }
  | { at: "downloading"; progress: number | null }
  | { at: "error"; message: string };

export interface UpdaterState {
  state: UpdaterStatus;
  /** The offer the shell holds for installing, once a check found one. */
  update: UpdateOffer | null;
  /** The update banner was closed in this run. */
  dismissed: boolean;
  /** Asks the shell for a newer version; without `force`, only once a day. */
  checkNow: (force: boolean) => Promise<void>;
  /** Downloads and installs the offered update, then starts the program again. */
  install: () => Promise<void>;
  dismiss: () => void;
}

// The time of the last successful check lives beside the settings, shared by
// every window; without local storage every start checks.
function readLastCheck(): string | null {
  try {
    return window.localStorage.getItem(LAST_CHECK_KEY);
  } catch {
    return null;
  }
}

function writeLastCheck(time: number): void {
  try {
    window.localStorage.setItem(LAST_CHECK_KEY, String(time));
  } catch {
    // Nothing kept: the next start checks again.
  }
}

const busy = (state: UpdaterStatus) => state.at === "checking" || state.at === "downloading";

export const useUpdaterStore = create<UpdaterState>()((set, get) => ({
  state: { at: "idle" },
  update: null,
  dismissed: false,

  async checkNow(force) {
    // One at a time; a check finishing during a download would hide its progress.
    if (!isShell || busy(get().state)) return;
    if (!force && !checkIsDue(readLastCheck(), Date.now())) return;
    set({ state: { at: "checking" } });
    try {
      const offer = await shell.checkForUpdate();
      writeLastCheck(Date.now());
      if (offer) set({ update: offer, dismissed: false, state: { at: "available", version: offer.version } });
      else set({ update: null, state: { at: "none" } });
    } catch (failure) {
      // A failed automatic check leaves no trace; the next start tries again.
      set({ state: force ? { at: "error", message: checkFailureText(failure) } : { at: "idle" } });
    }
  },

  async install() {
    const offer = get().update;
    if (!offer || busy(get().state)) return;
    set({ state: { at: "downloading", progress: null } });
    const count: DownloadCount = { total: 0, received: 0 };
    const onEvent = (event: DownloadEvent) => {
      if (event.event === "Started") {
        count.total = event.contentLength ?? 0;
      } else if (event.event === "Progress") {
        count.received += event.chunkLength;
        set({ state: { at: "downloading", progress: downloadProgress(count) } });
      }
    };
    try {
      await shell.downloadAndInstall(offer, onEvent);
      await shell.restart();
    } catch (failure) {
      set({ state: { at: "error", message: friendlyError(failure) } });
    }
  },

  dismiss: () => set({ dismissed: true }),
}));
