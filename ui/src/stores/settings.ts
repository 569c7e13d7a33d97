import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { applyTheme } from "./theme";
import { DEFAULT_SETTINGS, SETTINGS_KEY, SETTINGS_VERSION, mergeStoredSettings, type SettingsFields, type Theme } from "./settings.logic";

export interface SettingsState extends SettingsFields {
  setLastSeenVersion: (version: string) => void;
  countSuccess: () => void;
  setReviewAsked: () => void;
  setCrashReports: (on: boolean) => void;
  setTheme: (theme: Theme) => void;
  setOutputDir: (path: string) => void;
  setRecursiveFolders: (on: boolean) => void;
  setLibreofficePath: (path: string | null) => void;
}

export function createSettingsStore(storage: () => StateStorage) {
  return create<SettingsState>()(
    persist(
      (set) => ({
        ...DEFAULT_SETTINGS,
        setLastSeenVersion: (lastSeenVersion) => set({ lastSeenVersion }),
        countSuccess: () => set((s) => ({ successfulJobs: s.successfulJobs + 1 })),
        setReviewAsked: () => set({ reviewAsked: true }),
        setCrashReports: (crashReports) => set({ crashReports }),
        setTheme: (theme) => {
          set({ theme });
          applyTheme(theme);
        },
        setOutputDir: (outputDir) => set({ outputDir }),
        setRecursiveFolders: (recursiveFolders) => set({ recursiveFolders }),
        setLibreofficePath: (libreofficePath) => set({ libreofficePath }),
      }),
      {
        name: SETTINGS_KEY,
        version: SETTINGS_VERSION,
        storage: createJSONStorage(storage),
        merge: mergeStoredSettings,
      },
    ),
  );
}

// Throwing here (rather than answering nothing) makes the persist layer fall
// back to memory with a warning instead of failing on the first change.
function localStorageOrThrow(): StateStorage {
  const storage = window.localStorage;
  if (!storage) throw new Error("local storage is unavailable");
  return storage;
}

export const useSettingsStore = createSettingsStore(localStorageOrThrow);
