import { editionTools, resolveEdition } from "./edition.logic";

// The edition the page was built for: a build constant every layer may read.
export const EDITION = resolveEdition(import.meta.env.VITE_EDITION);
export const EDITION_TOOLS = editionTools(EDITION);
export const STANDALONE = EDITION !== "suite";
