import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// Preferences the native side keeps. Field names are the wire names.

export interface AppPrefs {
  parallelJobs: number | null;
  hardwareEncoding: boolean;
}

/** What app_prefs and set_app_prefs answer: the stored preferences and the number automatic stands for. */
export interface AppPrefsReply extends AppPrefs {
  autoParallelJobs: number;
}

export interface Shortcuts {
  image: string;
  text: string;
  record: string;
  color: string;
}

export interface CaptureSettings {
  shortcuts: Shortcuts;
  delay: number;
  screenshotDir: string | null;
  ocrLanguages: string[];
  autostartInitialized: boolean;
  trayNoticeShown: boolean;
}

/** [accelerator, registered] */
export type ShortcutStatus = [string, boolean];

export const prefsApi = {
  appPrefs: () => call<AppPrefsReply>("app_prefs"),
  setAppPrefs: (prefs: AppPrefs) => call<AppPrefsReply>("set_app_prefs", { prefs }),
  captureSettings: () => call<[CaptureSettings, string]>("capture_settings"),
  setCaptureSettings: (settings: CaptureSettings) => call<ShortcutStatus[]>("set_capture_settings", { settings }),
  captureShortcuts: () => call<ShortcutStatus[]>("capture_shortcuts"),
};

/** A capture shortcut could not be held after all; its status is worth asking again. */
export function onShortcutFailed(handler: () => void): Unlisten {
  return listenEvent("capture://shortcut-failed", () => handler());
}
