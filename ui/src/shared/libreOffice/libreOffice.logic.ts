import type { LibreOfficeProgress } from "../../bridge/api/documents";
import { fillText, textFor } from "../../texts/texts.logic";
import { baseName, formatSize } from "../../tool/toolPage.logic";

// Finding and installing the office suite, as the document tool and the
// settings show it.

/** True when the path names the soffice program (".exe" and ".bin" forms too), in any case. */
export function isSofficePath(path: string): boolean {
  return /^soffice(\.exe|\.bin)?$/i.test(baseName(path));
}

/** Detection: undefined while the first answer is out, then the found path or null. */
export type Detection = string | null | undefined;

/** The install box's progress line and how full its bar is (0 to 100). */
export function installProgressView(progress: LibreOfficeProgress): { text: string; percent: number } {
  if (progress.phase === "verify") return { text: textFor("docs.loVerifying"), percent: 100 };
  if (progress.phase === "install") return { text: textFor("docs.loInstalling"), percent: 100 };
  const known = progress.total > 0;
  return {
    text: fillText(textFor("docs.loDownloading"), {
      done: formatSize(progress.done),
      total: known ? formatSize(progress.total) : "…",
    }),
    percent: known ? Math.round((progress.done / progress.total) * 100) : 100,
  };
}
