// What the PDF forms' number fields make of the text typed into them.

/** A typed number; blank or not a number stays invalid (NaN). */
export function typedNumber(typed: string): number {
  return typed.trim() === "" ? Number.NaN : Number(typed);
}

/** The whole part of a typed number, or null when nothing usable was typed. */
export function wholeNumber(typed: string): number | null {
  const n = Math.trunc(typedNumber(typed));
  return Number.isFinite(n) ? n : null;
}

/** The whole part of a typed number, at least `low`; `low` when nothing usable was typed. */
export function wholeAtLeast(typed: string, low: number): number {
  const n = wholeNumber(typed);
  return n === null ? low : Math.max(low, n);
}

/** A typed number held to low..high; `fallback` when nothing usable was typed. */
export function numberWithin(typed: string, low: number, high: number, fallback: number): number {
  const n = typedNumber(typed);
  return Number.isFinite(n) ? Math.min(high, Math.max(low, n)) : fallback;
}
