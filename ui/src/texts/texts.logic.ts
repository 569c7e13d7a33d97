import { texts, type TextTree } from "./catalogue";

/** The text under a dotted key; a key that leads to no text comes back unchanged. */
export function textFor(key: string, catalogue: TextTree = texts): string {
  if (key === "") return key;
  let node: string | TextTree | undefined = catalogue;
  for (const member of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.hasOwn(node, member)) return key;
    node = node[member];
  }
  return typeof node === "string" ? node : key;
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
