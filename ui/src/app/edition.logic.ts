import { TOOLS, type ToolId } from "./tools";

export type { ToolId };
export type Edition = ToolId | "suite";

export const PRODUCT = { name: "Ruvo All-in-One Tools", shortName: "Ruvo" } as const;

// Catalogue order.
export const TOOL_IDS: readonly ToolId[] = TOOLS.map((tool) => tool.id);

export function resolveEdition(value: unknown): Edition {
  return typeof value === "string" && (TOOL_IDS as readonly string[]).includes(value) ? (value as ToolId) : "suite";
}

export function editionTools(edition: Edition): readonly ToolId[] {
  return edition === "suite" ? TOOL_IDS : [edition];
}

export function editionTitle(edition: Edition, standaloneName: (id: ToolId) => string): string {
  return edition === "suite" ? PRODUCT.name : `${PRODUCT.shortName} ${standaloneName(edition)}`;
}

/**
 * Where a location lands: a route the edition has stays, anything else is
 * replaced by the first tool's route.
 */
export function resolveRoute(path: string, edition: Edition): string {
  const tools = editionTools(edition);
  const known = ["/settings", ...tools.map((id) => `/${id}`)];
  return known.includes(path) ? path : `/${tools[0]}`;
}

/** Where leaving the settings goes: the tool screen shown last, else the edition's first tool. */
export function backRoute(lastToolPath: string | null, edition: Edition): string {
  const first = `/${editionTools(edition)[0]}`;
  if (lastToolPath === null || lastToolPath === "/settings") return first;
  return resolveRoute(lastToolPath, edition);
}
