import { describe, expect, it } from "vitest";
import { textFor } from "../texts/texts.logic";
import {
  editionTitle,
  editionTools,
  resolveEdition,
  backRoute,
  resolveRoute,
  type Edition,
  type ToolId,
} from "./edition.logic";

const name = (id: ToolId) => textFor(`tools.${id}.name`);

describe("edition", () => {
  it.each<[unknown, string]>([
    ["docs", "docs"],
    ["pdf", "pdf"],
    ["suite", "suite"],
    ["everything", "suite"],
    ["", "suite"],
    [undefined, "suite"],
    ["DOCS", "suite"],
  ])("%j resolves to %s", (value, expected) => {
    expect(resolveEdition(value)).toBe(expected);
  });

  it("a tool edition has its one tool and the short brand title; the suite has all seven", () => {
    expect(editionTools("docs")).toEqual(["docs"]);
    expect(editionTitle("docs", name)).toBe("Ruvo Document Converter");
    expect(editionTools("suite")).toEqual(["video", "image", "docs", "pdf", "compress", "recorder", "screenshot"]);
    expect(editionTitle("suite", name)).toBe("Ruvo All-in-One Tools");
  });

  it.each<[string, "docs" | "suite", string]>([
    ["/docs", "docs", "/docs"],
    ["/settings", "docs", "/settings"],
    ["/pdf", "docs", "/docs"],
    ["/screenshot", "docs", "/docs"],
    ["/recorder", "docs", "/docs"],
    ["/", "docs", "/docs"],
    ["", "docs", "/docs"],
    ["/docs/extra", "docs", "/docs"],
    ["/", "suite", "/video"],
    ["/pdf", "suite", "/pdf"],
    ["/screenshot", "suite", "/screenshot"],
  ])("route %j in %s lands on %s", (path, edition, expected) => {
    expect(resolveRoute(path, edition)).toBe(expected);
  });
});

describe("leaving the settings", () => {
  it.each<[string | null, Edition, string]>([
    [null, "docs", "/docs"],
    ["/docs", "docs", "/docs"],
    ["/settings", "docs", "/docs"],
    ["/pdf", "suite", "/pdf"],
    [null, "suite", "/video"],
    // A screen this edition lacks falls back to its first tool.
    ["/pdf", "docs", "/docs"],
    ["/", "docs", "/docs"],
  ])("from %j in %s -> %s", (last, edition, expected) => {
    expect(backRoute(last, edition)).toBe(expected);
  });
});
