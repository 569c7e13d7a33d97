import { describe, expect, it } from "vitest";
import { editionTitle, editionTools, resolveEdition, type ToolId } from "./edition.logic";

// The catalogue's name of the one tool these cases build an edition of.
const name = (id: ToolId) => (id === "docs" ? "Document Converter" : id);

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
});
