import { useCallback, useState } from "react";
import { documentsApi } from "../../bridge/api/documents";
import { pickers } from "../../bridge/pickers";
import { isLinuxDesktop } from "../../bridge/platform.logic";
import { Button } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { textFor } from "../../texts/texts.logic";
import { useShellCall } from "../../tool/useShellCall";
import { isSofficePath, type Detection } from "./docs.logic";

/**
 * Finds LibreOffice for the stored path (null: automatic) when first shown,
 * whenever the path changes and on each recheck. An answer that comes after
 * a newer run started, or after the screen was left, is dropped.
 */
export function useLibreOffice(stored: string | null): [Detection, () => void] {
  const [found, setFound] = useState<Detection>(undefined);
  const [round, setRound] = useState(0);
  useShellCall(
    () => documentsApi.detectLibreoffice(stored),
    [stored, round],
    setFound,
    () => setFound(null),
  );
  return [found, useCallback(() => setRound((n) => n + 1), [])];
}

/**
 * Whether LibreOffice was found, with a way to point at its soffice program or
 * go back to automatic detection. Installing it for the user needs the
 * installer, which this build does not have; a Linux desktop gets the
 * package-manager advice instead.
 */
export function LibreOfficePanel({ found, onInstalled, pdf }: { found: Detection; onInstalled: () => void; pdf: boolean }) {
  const stored = useSettingsStore((s) => s.libreofficePath);
  const setLibreofficePath = useSettingsStore((s) => s.setLibreofficePath);
  const [invalid, setInvalid] = useState(false);

  if (found === undefined) return null;

  const choose = async () => {
    const picked = await pickers.pickSoffice().catch(() => null);
    if (picked === null) return;
    if (isSofficePath(picked)) {
      setInvalid(false);
      setLibreofficePath(picked);
    } else {
      setInvalid(true);
    }
  };

  return (
    <div className="space-y-2 text-sm" data-testid="libreoffice-panel">
      <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
        {found !== null ? (
          <span title={found} data-testid="lo-status" data-found="true">
            {textFor("docs.loFound")}
          </span>
        ) : (
          <span className="text-warning" data-testid="lo-status" data-found="false">
            {textFor("docs.loMissing")}
          </span>
        )}
        <Button variant="link" onClick={choose}>
          {textFor("docs.loChoose")}
        </Button>
        {stored !== null && (
          <Button variant="link" onClick={() => setLibreofficePath(null)}>
            {textFor("docs.loReset")}
          </Button>
        )}
      </div>
      {invalid && <p className="text-danger">{textFor("docs.loInvalid")}</p>}
      {found === null && pdf && isLinuxDesktop() && (
        <div className="space-y-1 rounded-lg bg-muted p-3 text-muted-foreground">
          <p>{textFor("docs.loLinux")}</p>
          <Button variant="link" onClick={onInstalled}>
            {textFor("docs.loCheck")}
          </Button>
        </div>
      )}
    </div>
  );
}
