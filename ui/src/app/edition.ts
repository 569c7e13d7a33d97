import { textFor } from "../texts/texts.logic";
import { editionTitle as titleFor, editionTools, resolveEdition, type ToolId } from "./edition.logic";

export const EDITION = resolveEdition(import.meta.env.VITE_EDITION);
export const EDITION_TOOLS = editionTools(EDITION);
export const STANDALONE = EDITION !== "suite";

/** A tool's display name is its catalogue name. */
export function standaloneName(id: ToolId): string {
  return textFor(`tools.${id}.name`);
}

export const editionTitle = titleFor(EDITION, standaloneName);
