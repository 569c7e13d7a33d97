import { isLinuxDesktop } from "../bridge/platform.logic";
import { linuxTexts, texts, type CountKey, type TextKey, type TextTree } from "./catalogue";

const PLATFORM_TEXTS: TextTree | undefined = isLinuxDesktop() ? linuxTexts : undefined;

function lookUp(key: string, catalogue: TextTree): string | undefined {
  let node: string | TextTree | undefined = catalogue;
  for (const member of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.hasOwn(node, member)) return undefined;
    node = node[member];
  }
  return typeof node === "string" ? node : undefined;
}

/**
 * The text under a dotted key, in its form for this system when it has one;
 * a key that leads to no text comes back unchanged.
 */
export function textFor(key: TextKey, catalogue: TextTree = texts, platform: TextTree | undefined = PLATFORM_TEXTS): string {
  return knownText(key, catalogue, platform) ?? key;
}

/**
 * The text under a key made at run time from data (an option's value, a
 * route), or null when the catalogue holds none there.
 */
export function knownText(key: string, catalogue: TextTree = texts, platform: TextTree | undefined = PLATFORM_TEXTS): string | null {
  return (platform && lookUp(key, platform)) ?? lookUp(key, catalogue) ?? null;
}

/**
 * A count in words: the group under `key` holds a `one` form and an `other`
 * form, each with an `{n}` placeholder.
 */
export function countText(key: CountKey, n: number, catalogue: TextTree = texts): string {
  return fillText(textFor(`${key}.${n === 1 ? "one" : "other"}`, catalogue), { n });
}

/**
 * Fills placeholders one after the other, each at its first occurrence.
 * A placeholder without a value stays visible as written.
 */
export function fillText(text: string, values: Readonly<Record<string, string | number>>): string {
  let out = text;
  for (const [name, value] of Object.entries(values)) {
    // A function replacement keeps "$&" and friends in values literal.
    out = out.replace(`{${name}}`, () => String(value));
  }
  return out;
}
