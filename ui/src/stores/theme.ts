import { SETTINGS_KEY, isDarkTheme, themeFromStored, type Theme } from "./settings.logic";

const DARK_QUERY = "(prefers-color-scheme: dark)";

function darkQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
}

/** Read straight from storage so every window agrees, whatever its store holds. */
export function readStoredTheme(): Theme {
  try {
    return themeFromStored(window.localStorage.getItem(SETTINGS_KEY));
  } catch {
    return "system";
  }
}

export function applyTheme(theme: Theme = readStoredTheme()): void {
  if (typeof document === "undefined") return;
  const dark = isDarkTheme(theme, darkQuery()?.matches ?? false);
  document.documentElement.classList.toggle("dark", dark);
}

let initialised = false;

/** Once per page, before the first drawing: follow the system and other windows. */
export function initTheme(): void {
  if (initialised || typeof window === "undefined") return;
  initialised = true;
  applyTheme();
  darkQuery()?.addEventListener("change", () => applyTheme());
  window.addEventListener("storage", (event) => {
    if (event.key === SETTINGS_KEY) applyTheme();
  });
}
