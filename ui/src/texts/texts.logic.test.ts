import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { TOOL_IDS } from "../shell/edition.logic";
import { texts } from "./catalogue";
import { fillText, textFor } from "./texts.logic";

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
    expect(textFor(key)).toBe(expected);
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
    const missing = [...used].filter((key) => textFor(key) === key);
    expect(missing).toEqual([]);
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
