import { useEffect } from "react";
import { crashReportsApi } from "../../bridge/api/crashReports";
import { isShell } from "../../bridge/api/shell";
import { useSettingsStore } from "../../stores/settings";
import { startErrorReporting } from "./notices.logic";

// Crash files are handed over once per page load, with the setting of that moment.
let crashFilesHandedOver = false;

/**
 * Hands the crash files of earlier runs to the native side, which sends them
 * only when the user allowed it, and reports this page's own script errors
 * while the setting is on. Draws nothing.
 */
export function CrashReporter() {
  const on = useSettingsStore((s) => s.crashReports);

  useEffect(() => {
    if (!isShell || crashFilesHandedOver) return;
    crashFilesHandedOver = true;
    crashReportsApi.flushCrashReports(useSettingsStore.getState().crashReports).catch(() => {});
  }, []);

  useEffect(() => {
    if (!isShell || !on) return;
    // Each time the setting is turned on, five more reports may go.
    return startErrorReporting(window, crashReportsApi.sendErrorReport);
  }, [on]);

  return null;
}
