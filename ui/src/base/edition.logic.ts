// The tools by id, in catalogue order: the editions, the menu and the routes
// follow this order, and every other table of tools is keyed by these ids.
export const TOOL_IDS = ["video", "image", "docs", "pdf", "compress", "recorder", "screenshot"] as const;

export type ToolId = (typeof TOOL_IDS)[number];
export type Edition = ToolId | "suite";

export const PRODUCT = { name: "Ruvo All-in-One Tools", shortName: "Ruvo" } as const;

export function resolveEdition(value: unknown): Edition {
  return typeof value === "string" && (TOOL_IDS as readonly string[]).includes(value) ? (value as ToolId) : "suite";
}

export function editionTools(edition: Edition): readonly ToolId[] {
  return edition === "suite" ? TOOL_IDS : [edition];
}

export function editionTitle(edition: Edition, standaloneName: (id: ToolId) => string): string {
  return edition === "suite" ? PRODUCT.name : `${PRODUCT.shortName} ${standaloneName(edition)}`;
}
