import { EDITION } from "../base/edition";
import { editionTitle as titleFor, type ToolId } from "../base/edition.logic";
import { textFor } from "./texts.logic";

/** A tool's display name is its catalogue name. */
export function standaloneName(id: ToolId): string {
  return textFor(`tools.${id}.name`);
}

export const editionTitle = titleFor(EDITION, standaloneName);
