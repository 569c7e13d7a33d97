import { editionTools, type Edition } from "../base/edition.logic";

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
