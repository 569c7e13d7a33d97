import { useCallback, useEffect, useState } from "react";
import { documentsApi, onLibreOfficeProgress, type LibreOfficeProgress } from "../../bridge/api/documents";
import { friendlyError } from "../../bridge/errors.logic";
import { pickers } from "../../bridge/pickers";
import { isLinuxDesktop } from "../../bridge/platform.logic";
import { Button, ProgressBar } from "../../components/controls";
import { useSettingsStore } from "../../stores/settings";
import { textFor } from "../../texts/texts.logic";
import { useShellCall } from "../../tool/useShellCall";
import { installProgressView, isSofficePath, type Detection } from "./libreOffice.logic";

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
 * Installs LibreOffice through the system's software store: whether this system can,
 * the progress while it runs, and the error of the last attempt.
 */
function useInstall(onInstalled: () => void) {
  const [available, setAvailable] = useState(false);
  const [progress, setProgress] = useState<LibreOfficeProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [installed, setInstalled] = useState(false);
  useShellCall(() => documentsApi.canInstallLibreoffice(), [], setAvailable, () => setAvailable(false));
  useEffect(() => onLibreOfficeProgress((p) => setProgress((now) => (now ? p : now))), []);
  const install = async () => {
    setError(null);
    setProgress({ phase: "download", done: 0, total: 0 });
    try {
      await documentsApi.installLibreoffice();
      setInstalled(true);
      onInstalled();
    } catch (failure) {
      const text = friendlyError(failure);
      if (!/cancel/i.test(String(failure)) && !/cancel/i.test(text)) setError(text);
    } finally {
      setProgress(null);
    }
  };
  return { available, progress, error, installed, install };
}

/**
 * Whether LibreOffice was found, with a way to point at its soffice program or
 * go back to automatic detection. On a Linux desktop the box says to use the
 * system's software store and, where that store can be driven from here
 * (PackageKit), installs it with a progress bar.
 */
export function LibreOfficePanel({ found, onInstalled, pdf }: { found: Detection; onInstalled: () => void; pdf: boolean }) {
  const stored = useSettingsStore((s) => s.libreofficePath);
  const setLibreofficePath = useSettingsStore((s) => s.setLibreofficePath);
  const [invalid, setInvalid] = useState(false);
  const installer = useInstall(onInstalled);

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
  const view = installer.progress ? installProgressView(installer.progress) : null;

  return (
    <div className="space-y-2 text-sm" data-testid="libreoffice-panel">
      <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
        {found !== null ? (
          <span title={found} data-testid="lo-status" data-found="true">
            {textFor(installer.installed ? "docs.loInstalled" : "docs.loFound")}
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
        <div className="space-y-1 rounded-lg bg-muted p-3 text-muted-foreground" data-testid="lo-install-box">
          <p>{textFor("docs.loLinux")}</p>
          {view ? (
            <div className="space-y-1" data-testid="lo-progress">
              <p>{view.text}</p>
              <ProgressBar value={view.percent / 100} label={view.text} />
            </div>
          ) : (
            <div className="flex flex-wrap items-baseline gap-x-3">
              {installer.available && (
                <Button variant="link" onClick={installer.install} data-testid="lo-install">
                  {textFor("docs.loInstall")}
                </Button>
              )}
              <Button variant="link" onClick={onInstalled}>
                {textFor("docs.loCheck")}
              </Button>
            </div>
          )}
          {installer.error && <p className="text-danger">{installer.error}</p>}
        </div>
      )}
    </div>
  );
}
