export type Theme = "system" | "light" | "dark";

export const SETTINGS_KEY = "ruvo-settings";
export const SETTINGS_VERSION = 0;

export interface SettingsFields {
  outputDir: string | null;
  recursiveFolders: boolean;
  libreofficePath: string | null;
  theme: Theme;
  lastSeenVersion: string | null;
  successfulJobs: number;
  reviewAsked: boolean;
  crashReports: boolean;
}

export const DEFAULT_SETTINGS: SettingsFields = {
  outputDir: null,
  recursiveFolders: true,
  libreofficePath: null,
  theme: "system",
  lastSeenVersion: null,
  successfulJobs: 0,
  reviewAsked: false,
  crashReports: false,
};

/**
 * Lays the stored record over the defaults field by field. Fields this
 * version does not know are kept, so a newer program's settings survive a
 * round trip through an older one.
 */
export function mergeStoredSettings<T extends object>(stored: unknown, current: T): T {
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return current;
  return { ...current, ...(stored as Partial<T>) };
}

/** The theme of a raw "ruvo-settings" record; anything unusable means "system". */
export function themeFromStored(raw: string | null): Theme {
  if (raw === null) return "system";
  try {
    const theme: unknown = JSON.parse(raw)?.state?.theme;
    return theme === "light" || theme === "dark" ? theme : "system";
  } catch {
    return "system";
  }
}

export function isDarkTheme(theme: Theme, systemPrefersDark: boolean): boolean {
  return theme === "dark" || (theme === "system" && systemPrefersDark);
}
