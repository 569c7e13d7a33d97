import type { CaptureSettings, ShortcutStatus, Shortcuts } from "../../bridge/api/prefs";

/** What a key press says about itself, as a browser keyboard event has it. */
export interface KeyPress {
  code: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "OS"]);

/** The key's name in an accelerator, by its physical position; null for keys a shortcut cannot use. */
function keyName({ code, key }: KeyPress): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!;
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1]!;
  const fn = /^F([1-9][0-9]?)$/.exec(code);
  if (fn && Number(fn[1]) <= 24) return code;
  if (code === "PrintScreen" || key === "PrintScreen") return "PrintScreen";
  return null;
}

/** Keys that make a shortcut without any modifier: nothing types them. */
function standsAlone(name: string): boolean {
  const fn = /^F(\d+)$/.exec(name);
  return name === "PrintScreen" || (fn !== null && Number(fn[1]) >= 13);
}

/** The accelerator a key press records, or null while it cannot make one (a modifier alone, a typing key). */
export function accelFromKeyEvent(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const name = keyName(e);
  if (name === null) return null;
  const modifiers = [
    ...(e.ctrlKey || e.metaKey ? ["CommandOrControl"] : []),
    ...(e.altKey ? ["Alt"] : []),
    ...(e.shiftKey ? ["Shift"] : []),
  ];
  if (modifiers.length === 0 && !standsAlone(name)) return null;
  return [...modifiers, name].join("+");
}

const LABELS: Record<string, string> = { CommandOrControl: "Ctrl", PrintScreen: "PrtScn" };

/** An accelerator as the user reads it: "Ctrl + Shift + X". */
export function accelLabel(accelerator: string): string {
  return accelerator
    .split("+")
    .map((part) => LABELS[part] ?? part)
    .join(" + ");
}

/** A shortcut counts as working unless the native side said it could not take it. */
export function isRegistered(statuses: readonly ShortcutStatus[], accelerator: string): boolean {
  const status = statuses.find(([accel]) => accel === accelerator);
  return status === undefined || status[1];
}

/** The shortcut rows, in the order the panel shows them. */
export const SHORTCUT_ROWS: readonly (keyof Shortcuts)[] = ["image", "text", "color", "record"];

export const CAPTURE_DELAYS = [0, 3, 5, 10] as const;

export const OCR_LANGUAGES = ["eng", "amh"] as const;

/**
 * The languages after ticking or unticking one; null when nothing changes,
 * which includes unticking the last one (text recognition needs a language).
 */
export function toggledLanguages(current: readonly string[], code: string, ticked: boolean): string[] | null {
  if (ticked) return current.includes(code) ? null : [...current, code];
  if (!current.includes(code)) return null;
  const rest = current.filter((c) => c !== code);
  return rest.length === 0 ? null : rest;
}

/** Whether the Print Screen guide applies: a shortcut uses the key another program keeps. */
export function needsPrintScreenGuide(shortcuts: Shortcuts, keyTaken: boolean): boolean {
  return keyTaken && SHORTCUT_ROWS.some((row) => shortcuts[row].split("+").includes("PrintScreen"));
}

export function withShortcut(settings: CaptureSettings, row: keyof Shortcuts, accelerator: string): CaptureSettings {
  return { ...settings, shortcuts: { ...settings.shortcuts, [row]: accelerator } };
}

/**
 * Asks questions whose answers may arrive out of order (the shortcuts' state is asked
 * on opening and answered again by every save) and keeps only the newest question's
 * answer, so a slow first answer never overwrites a save's.
 */
export function newestAnswers() {
  let newest = 0;
  return async function ask<T>(question: Promise<T>, keep: (answer: T) => void): Promise<void> {
    const asked = ++newest;
    const answer = await question;
    if (asked === newest) keep(answer);
  };
}
