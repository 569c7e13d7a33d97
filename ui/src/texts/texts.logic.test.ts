import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { TOOL_IDS } from "../base/edition.logic";
import { linuxTextParts, linuxTexts, textParts, texts, type TextTree } from "./catalogue";
import { countText, fillText, textFor } from "./texts.logic";

// The lookups take any run-time string; these tests try keys outside the catalogue too.
const lookUp = textFor as (key: string, catalogue?: TextTree, platform?: TextTree) => string;
const countAny = countText as (key: string, n: number) => string;

describe("textFor", () => {
  it.each([
    ["settings.themes.dark", "Dark"],
    ["app.settings", "Settings"],
    ["updates.downloading", "Downloading the update… {p}"],
    ["errors.generic", 'Something went wrong. Open "Details" to see what happened.'],
    // A group, a missing member, a path through a text and the empty key all
    // come back as written.
    ["settings.themes", "settings.themes"],
    ["settings.nothing", "settings.nothing"],
    ["app.settings.more", "app.settings.more"],
    ["", ""],
    // Version keys hold dots, so notes are out of reach on purpose.
    ["changelog.1.0.0.1", "changelog.1.0.0.1"],
    // Inherited members are not texts.
    ["toString", "toString"],
    ["app.constructor", "app.constructor"],
  ])("%j -> %j", (key, expected) => {
    expect(lookUp(key)).toBe(expected);
  });

  it.each<[string, TextTree | undefined, string]>([
    ["settings.themes.system", undefined, "Same as Windows"],
    ["settings.themes.system", linuxTexts, "Same as system"],
    // Texts without a system form read the same everywhere.
    ["settings.themes.dark", linuxTexts, "Dark"],
    // A system form never invents a key.
    ["settings.themes", linuxTexts, "settings.themes"],
    ["settings.nothing", linuxTexts, "settings.nothing"],
  ])("%j with system forms %#", (key, platform, expected) => {
    expect(lookUp(key, texts, platform)).toBe(expected);
  });
});

describe("countText", () => {
  it.each<[string, number, string]>([
    ["files.count", 0, "0 files"],
    ["files.count", 1, "1 file"],
    ["files.count", 2, "2 files"],
    ["files.count", 21, "21 files"],
    ["files.skipped", 1, "1 file was skipped because this tool can't open it."],
    ["files.skipped", 3, "3 files were skipped because this tool can't open them."],
  ])("%s, %d -> %j", (key, n, expected) => {
    expect(countAny(key, n)).toBe(expected);
  });
});

describe("fillText", () => {
  it.each<[string, Record<string, string | number>, string]>([
    ["Automatic ({n})", { n: 4 }, "Automatic (4)"],
    ["{done} of {total} done", { done: 2, total: 5 }, "2 of 5 done"],
    ["version {v}", {}, "version {v}"],
    ["{a} and {b}", { a: 1 }, "1 and {b}"],
    // Values are put in literally, even when they look like replacement patterns.
    ["Could not check for updates: {e}", { e: "$& failed $1" }, "Could not check for updates: $& failed $1"],
    // Only the first occurrence is filled.
    ["{n} and {n}", { n: 1 }, "1 and {n}"],
  ])("%j with %j", (text, values, expected) => {
    expect(fillText(text, values)).toBe(expected);
  });
});

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.ts$/.test(name) ? [path] : [];
  });
}

describe("catalogue", () => {
  it("holds every key the source looks up", () => {
    const src = join(__dirname, "..");
    const used = new Set<string>();
    for (const file of sourceFiles(src)) {
      const code = readFileSync(file, "utf8");
      for (const m of code.matchAll(/textFor\(\s*(["'`])([^"'`$]+)\1/g)) used.add(m[2]!);
      // Keys built from data: tools by id, themes by name.
      for (const m of code.matchAll(/textFor\(`tools\.\$\{\w+\}\.(\w+)`\)/g)) {
        for (const id of TOOL_IDS) used.add(`tools.${id}.${m[1]}`);
      }
    }
    for (const theme of ["system", "light", "dark"]) used.add(`settings.themes.${theme}`);
    expect(used.size).toBeGreaterThan(10);
    const missing = [...used].filter((key) => lookUp(key) === key);
    expect(missing).toEqual([]);
  });

  it("gives every counted text a one and an other form", () => {
    const counted = new Set<string>();
    for (const file of sourceFiles(join(__dirname, ".."))) {
      for (const m of readFileSync(file, "utf8").matchAll(/countText\(\s*(["'`])([^"'`$]+)\1/g)) counted.add(m[2]!);
    }
    expect(counted.size).toBeGreaterThan(0);
    const broken = [...counted].filter((key) => ["one", "other"].some((form) => lookUp(`${key}.${form}`) === `${key}.${form}`));
    expect(broken).toEqual([]);
  });

  // "{n} files" with n = 1 reads wrong; such a text belongs in a one/other group.
  it("counts nouns only in plural groups", () => {
    const walk = (node: unknown, key: string): string[] =>
      typeof node === "string"
        ? /\{n\} [a-z]+s\b/i.test(node) && !key.endsWith(".other")
          ? [key]
          : []
        : Object.entries(node as object).flatMap(([k, v]) => walk(v, key ? `${key}.${k}` : k));
    expect(walk(texts, "")).toEqual([]);
  });

  it("has a Linux form for each text that names Windows alone, over an existing text", () => {
    const leaves = (node: unknown, key: string): [string, string][] =>
      typeof node === "string" ? [[key, node]] : Object.entries(node as object).flatMap(([k, v]) => leaves(v, key ? `${key}.${k}` : k));
    const naming = leaves(texts, "").filter(([, text]) => /\bWindows\b(?!\/Linux)/.test(text)).map(([key]) => key);
    const linux = leaves(linuxTexts, "");
    expect(naming.length).toBeGreaterThan(0);
    expect(naming.filter((key) => lookUp(key, linuxTexts, undefined) === key)).toEqual([]);
    expect(linux.filter(([key]) => lookUp(key, texts, undefined) === key)).toEqual([]);
    expect(linux.filter(([, text]) => /Windows/.test(text))).toEqual([]);
  });

  // The parts are spread into one catalogue: a group two parts both defined
  // would lose one part's texts without a word.
  it.each<[string, TextTree, readonly TextTree[]]>([
    ["texts", texts, textParts],
    ["Linux texts", linuxTexts, linuxTextParts],
  ])("takes each top-level group of the %s from exactly one part", (_name, whole, parts) => {
    const groups = parts.flatMap((part) => Object.keys(part));
    expect(groups.filter((group, i) => groups.indexOf(group) !== i)).toEqual([]);
    expect(new Set(groups)).toEqual(new Set(Object.keys(whole)));
  });

  it("has a name and a summary for every tool", () => {
    for (const id of TOOL_IDS) {
      expect(Object.keys(texts.tools[id])).toEqual(["name", "summary"]);
    }
  });

  it("holds no placeholder twice in one text", () => {
    const walk = (node: unknown, key: string): string[] =>
      typeof node === "string"
        ? (() => {
            const names = [...node.matchAll(/\{(\w+)\}/g)].map((m) => m[1]);
            return new Set(names).size === names.length ? [] : [key];
          })()
        : Object.entries(node as object).flatMap(([k, v]) => walk(v, key ? `${key}.${k}` : k));
    expect(walk(texts, "")).toEqual([]);
  });
});
