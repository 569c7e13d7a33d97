import { shell, windowLabel } from "../bridge/api/shell";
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

// What the native side was last told, so a repeated choice is not sent again.
let told: Theme | undefined;

// The open list of a drop-down is drawn by the shell's toolkit, not by the page, so the
// native side follows the choice as well. Its setting holds for every window, and
// every window reads the same stored choice, so the main window alone tells it.
// "system" hands it back to the desktop: the toolkit's dark setting is also what the
// page's colour-scheme query reports, so telling it the page's own answer would keep
// the page dark once it had been.
function tellNativeSide(theme: Theme): void {
  if (theme === told || windowLabel() !== "main") return;
  told = theme;
  // Outside the shell there is no toolkit to tell; the page's colours are right either way.
  shell.window.setTheme(theme === "system" ? null : theme).catch(() => {});
}

export function applyTheme(theme: Theme = readStoredTheme()): void {
  if (typeof document === "undefined") return;
  const dark = isDarkTheme(theme, darkQuery()?.matches ?? false);
  document.documentElement.classList.toggle("dark", dark);
  tellNativeSide(theme);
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
