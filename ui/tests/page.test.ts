// The built page must run under the program's security policy: no inline
// script, no string evaluation, nothing loaded from another origin.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = resolve(__dirname, "..");
let outDir = "";
let html = "";
let files: string[] = [];

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "ruvo-ui-build-"));
  await build({ root, logLevel: "silent", build: { outDir, emptyOutDir: true } });
  html = readFileSync(join(outDir, "index.html"), "utf8");
  files = readdirSync(join(outDir, "assets")).map((f) => `/assets/${f}`);
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const read = (path: string) => readFileSync(join(outDir, path), "utf8");

describe("built page", () => {
  it("is one empty root element, one module script and one stylesheet, all from its own origin", () => {
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    const [, attrs, body] = scripts[0]!;
    expect(body!.trim()).toBe("");
    expect(attrs).toMatch(/type="module"/);
    expect(attrs).toMatch(/src="\/assets\/index-[\w-]{8}\.js"/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]{8}\.css">/);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<title>Ruvo All-in-One Tools<\/title>/);
    expect(html).toMatch(/<div id="root"><\/div>/);
    expect(html).not.toMatch(/<style|\sstyle=|\son\w+=|javascript:/i);
    expect(html).not.toMatch(/(src|href)="(https?:)?\/\//);
  });

  it("evaluates no strings", () => {
    for (const file of files.filter((f) => f.endsWith(".js"))) {
      const code = read(file);
      expect(code).not.toMatch(/\beval\s*\(/);
      expect(code).not.toMatch(/\bnew\s+Function\s*\(/);
    }
  });

  it("loads fonts only from its own files or inline data", () => {
    const css = files.filter((f) => f.endsWith(".css")).map(read).join("\n");
    const urls = [...css.matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)].map((m) => m[1]!);
    expect(urls.length).toBeGreaterThan(10);
    for (const url of urls) {
      if (url.startsWith("data:")) continue;
      expect(files).toContain(url);
    }
    expect(css).not.toMatch(/@import/);
    expect(css).toMatch(/font-family:\s*"?Manrope Variable/);
    expect(css).toMatch(/font-family:\s*"?JetBrains Mono/);
    expect(css).toMatch(/font-family:\s*"?Abyssinica SIL/);
  });

  it("holds the page, its script, its stylesheet and the font files", () => {
    // The Latin faces come as WOFF2; the Ethiopic one is the packaged TrueType file.
    expect(files.filter((f) => /\.(woff2?)$/.test(f))).toHaveLength(14);
    expect(files.filter((f) => /\.ttf$/.test(f))).toHaveLength(1);
    expect(files).toHaveLength(17);
  });
});
