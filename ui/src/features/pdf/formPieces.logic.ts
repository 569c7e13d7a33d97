import { IMAGE_FILTER } from "../../bridge/pickers.logic";
import { extensionOf } from "../../tool/toolPage.logic";
import { spotAt } from "./spots.logic";
import { wholeAtLeast, wholeNumber } from "./typedNumbers.logic";

// The pieces of the operations' forms: typed numbers, lists and places.

/** True when a typed text holds nothing but spaces. */
export const blank = (text: string | undefined) => (text ?? "").trim() === "";

/**
 * True when the file is of a kind a signature or a placed picture can be: the
 * picture dialog offers only those, but a name typed into it can be anything.
 */
export function isPlacedPicture(path: string): boolean {
  return IMAGE_FILTER.extensions.includes(extensionOf(path));
}

/** Redaction terms from the text area: one per line, at most 50 lines, blank lines kept. */
export function termsOf(text: string): string[] {
  return text.split(/\r\n|\n|\r/).slice(0, 50);
}

/** Start of page numbering: the whole part, 0 when not a number or negative, at most 100000. */
export function numberStart(typed: string): number {
  const n = wholeNumber(typed);
  if (n === null || n < 0) return 0;
  return Math.min(n, 100000);
}

/** A signature's page from its number field: the whole part, at least 2 (2 when not a number). */
export function signaturePage(typed: string): number {
  return wholeAtLeast(typed, 2);
}

export const PAGE_NUMBER_STYLES = ["{n}", "Page {n}", "Page {n} of {total}", "{n} / {total}", "- {n} -"] as const;
export const PAGE_NUMBER_POSITIONS = ["bottomCenter", "bottomRight", "bottomLeft", "topCenter", "topRight", "topLeft"] as const;

/** How a number style looks on page 3 of 12. */
export function styleExample(style: string): string {
  return style.replaceAll("{n}", "3").replaceAll("{total}", "12");
}

export const SIGNATURE_SPOTS = [
  { id: "bottomRight", x: 0.62, y: 0.82 },
  { id: "bottomLeft", x: 0.08, y: 0.82 },
  { id: "bottomCenter", x: 0.375, y: 0.82 },
  { id: "middleRight", x: 0.62, y: 0.45 },
  { id: "topRight", x: 0.62, y: 0.06 },
] as const;

/** The spot a signature stands on; a place no spot names shows as bottom right. */
export function signatureSpotOf(x: number, y: number): string {
  return spotAt(SIGNATURE_SPOTS, x, y) ?? "bottomRight";
}

export const TRANSLATION_TARGETS = [
  "English", "Amharic", "Arabic", "Chinese", "Dutch", "French", "German", "Hindi", "Indonesian", "Italian",
  "Japanese", "Korean", "Polish", "Portuguese", "Russian", "Spanish", "Swahili", "Turkish", "Ukrainian", "Vietnamese",
] as const;

/** The languages text recognition offers, in the order they start ticked. */
export const OCR_LANGUAGES = ["eng", "amh"] as const;

/** The languages after ticking or unticking one: a ticked code goes to the end. */
export function toggleLanguage(languages: readonly string[], code: string, on: boolean): string[] {
  const rest = languages.filter((l) => l !== code);
  return on ? [...rest, code] : rest;
}
