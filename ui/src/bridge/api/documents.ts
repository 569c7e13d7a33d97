import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";
import type { JobOptions } from "./jobs";

// The office suite the document converter hands its hardest files to.
export const documentsApi = {
  detectLibreoffice: (custom: string | null) => call<string | null>("detect_libreoffice", { custom }),
  installLibreoffice: () => call<string | null>("install_libreoffice"),
  canInstallLibreoffice: () => call<boolean>("can_install_libreoffice"),
  /** The chosen files and options before Start, so that a converter they need is started now. */
  warmUpDocs: (inputs: string[], options: JobOptions["docs"]) => call<null>("warm_up_docs", { inputs, options }),
};

/** The payload of libreoffice://progress. */
export interface LibreOfficeProgress {
  phase: "download" | "verify" | "install";
  done: number;
  total: number;
}

export function onLibreOfficeProgress(handler: (progress: LibreOfficeProgress) => void): Unlisten {
  return listenEvent<LibreOfficeProgress>("libreoffice://progress", handler);
}
