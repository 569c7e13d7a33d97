import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// The office suite the document converter hands its hardest files to.
export const documentsApi = {
  detectLibreoffice: (custom: string | null) => call<string | null>("detect_libreoffice", { custom }),
  installLibreoffice: () => call<string | null>("install_libreoffice"),
  canInstallLibreoffice: () => call<boolean>("can_install_libreoffice"),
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
