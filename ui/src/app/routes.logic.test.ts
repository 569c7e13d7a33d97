import { describe, expect, it } from "vitest";
import type { Edition } from "../base/edition.logic";
import { backRoute, resolveRoute } from "./routes.logic";

describe("edition", () => {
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
