import { FolderOpen } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { friendlyError } from "../../bridge/errors.logic";
import { pickers } from "../../bridge/pickers";
import { onShortcutFailed, prefsApi, type CaptureSettings, type ShortcutStatus, type Shortcuts } from "../../bridge/api/prefs";
import { isShell, shell } from "../../bridge/api/shell";
import { systemApi } from "../../bridge/api/system";
import { Button, ErrorLine, TitledSection } from "../../components/controls";
import { Hint, Note } from "../../components/formControls";
import { countText, textFor } from "../../texts/texts.logic";
import { ShortcutField } from "./ShortcutField";
import {
  CAPTURE_DELAYS,
  OCR_LANGUAGES,
  SHORTCUT_ROWS,
  isRegistered,
  needsPrintScreenGuide,
  newestAnswers,
  toggledLanguages,
  withShortcut,
} from "./shortcuts.logic";

interface Stored {
  settings: CaptureSettings;
  folder: string;
}

/** The capture settings: shortcuts, folder, delay, text languages and start with the session. Every change saves at once. */
export function CaptureSettingsPanel() {
  const [statuses, setStatuses] = useState<ShortcutStatus[]>([]);
  const [stored, setStored] = useState<Stored | null>(null);
  const [autostart, setAutostart] = useState<boolean | null>(null);
  const [keyTaken, setKeyTaken] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [askStatuses] = useState(newestAnswers);

  useEffect(() => {
    if (!isShell) return;
    let alive = true;
    const when =
      <T,>(keep: (value: T) => void) =>
      (value: T) => {
        if (alive) keep(value);
      };
    const none = () => {};
    const refreshStatuses = () => void askStatuses(prefsApi.captureShortcuts(), when(setStatuses)).catch(none);
    refreshStatuses();
    prefsApi.captureSettings().then(
      when(([settings, folder]) => setStored({ settings, folder })),
      none,
    );
    systemApi.autostartEnabled().then(when(setAutostart), none);
    systemApi.snippingToolOwnsPrtscn().then(when(setKeyTaken), none);
    const off = onShortcutFailed(refreshStatuses);
    return () => {
      alive = false;
      off();
    };
  }, [askStatuses]);

  const save = useCallback(async (settings: CaptureSettings, folder: string) => {
    try {
      await askStatuses(prefsApi.setCaptureSettings(settings), setStatuses);
      setStored({ settings, folder });
      setFailure(null);
    } catch (error) {
      setFailure(friendlyError(error));
    }
  }, [askStatuses]);

  const fail = (error: unknown) => setFailure(friendlyError(error));

  const failureLine = failure && (
    <ErrorLine testId="capture-settings-failure">{failure}</ErrorLine>
  );
  if (!stored) return failureLine || null;
  const { settings, folder } = stored;

  const setRow = (row: keyof Shortcuts, accelerator: string) => void save(withShortcut(settings, row, accelerator), folder);
  const chooseFolder = async () => {
    const picked = await pickers.pickFolder().catch(() => null);
    if (picked) await save({ ...settings, screenshotDir: picked }, picked);
  };
  const toggleLanguage = (code: string, ticked: boolean) => {
    const next = toggledLanguages(settings.ocrLanguages, code, ticked);
    if (next) void save({ ...settings, ocrLanguages: next }, folder);
  };
  const changeAutostart = (enabled: boolean) =>
    void systemApi.setAutostart(enabled).then(setAutostart, fail);

  return (
    <div className="space-y-4" data-testid="capture-settings">
      <TitledSection title={textFor("capture.shortcuts")}>
        <Note>{textFor("capture.shortcutsIntro")}</Note>
        <ul className="space-y-2">
          {SHORTCUT_ROWS.map((row) => {
            const name = textFor(`capture.actions.${row}.name`);
            const accelerator = settings.shortcuts[row];
            return (
              <li key={row} className="flex flex-wrap items-center gap-3 text-sm" data-shortcut={row}>
                <span className="w-44 shrink-0">{name}</span>
                <ShortcutField value={accelerator} label={name} onChange={(a) => setRow(row, a)} />
                {!isRegistered(statuses, accelerator) && (
                  <span className="text-danger" data-testid="shortcut-taken">
                    {textFor("capture.shortcutTaken")}
                  </span>
                )}
              </li>
            );
          })}
        </ul>
        <Hint>{textFor("capture.overlayHelp")}</Hint>
        {needsPrintScreenGuide(settings.shortcuts, keyTaken) && (
          <div role="status" className="space-y-1 rounded-md border border-amber-400 bg-amber-100 p-3 text-sm text-amber-900">
            <p>{textFor("capture.snippingGuide")}</p>
            <Button variant="link" onClick={() => void systemApi.openPrtscnSettings().catch(fail)}>
              {textFor("capture.openKeyboardSettings")}
            </Button>
          </div>
        )}
      </TitledSection>

      <TitledSection title={textFor("capture.options")}>
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span>{textFor("capture.saveTo")}</span>
          <span className="max-w-md truncate font-mono text-xs" title={folder} data-testid="capture-folder">
            {folder}
          </span>
          <Button variant="link" onClick={() => void chooseFolder()}>
            {textFor("output.change")}
          </Button>
          <Button variant="link" onClick={() => void shell.revealItem(folder).catch(fail)}>
            <FolderOpen className="size-4" aria-hidden />
            {textFor("capture.openFolder")}
          </Button>
        </div>
        <label className="flex items-center gap-2 text-sm">
          {textFor("capture.delay")}
          <select
            className="rounded-md border border-border bg-background px-2 py-1"
            value={settings.delay}
            onChange={(e) => void save({ ...settings, delay: Number(e.target.value) }, folder)}
          >
            {CAPTURE_DELAYS.map((n) => (
              <option key={n} value={n}>
                {n === 0 ? textFor("capture.noDelay") : countText("capture.seconds", n)}
              </option>
            ))}
          </select>
        </label>
        <fieldset className="flex flex-wrap items-center gap-4 text-sm">
          <legend className="float-left mr-4">{textFor("capture.ocrLanguages")}</legend>
          {OCR_LANGUAGES.map((code) => (
            <label key={code} className="flex items-center gap-2">
              <input
                type="checkbox"
                value={code}
                checked={settings.ocrLanguages.includes(code)}
                onChange={(e) => toggleLanguage(code, e.target.checked)}
              />
              {textFor(`pdf.ocrLang.${code}`)}
            </label>
          ))}
        </fieldset>
        {autostart !== null && (
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={autostart} onChange={(e) => changeAutostart(e.target.checked)} />
            {textFor("capture.autostart")}
          </label>
        )}
        <Hint>{textFor("capture.backgroundNote")}</Hint>
        <Hint>{textFor("capture.privacy")}</Hint>
      </TitledSection>
      {failureLine}
    </div>
  );
}
