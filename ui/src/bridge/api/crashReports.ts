import { call } from "../call";

// Crash and error reports, sent only when the user allowed them.
export const crashReportsApi = {
  flushCrashReports: (send: boolean) => call<number>("flush_crash_reports", { send }),
  sendErrorReport: (message: string) => call<null>("send_error_report", { message }),
};
