import { useState } from "react";
import { EDITION_TOOLS } from "../../base/edition";
import { prefsApi, type AppPrefs } from "../../bridge/api/prefs";
import { shell } from "../../bridge/api/shell";
import { friendlyError } from "../../bridge/errors.logic";
import { Button, ErrorLine, TitledSection } from "../../components/controls";
import { Note } from "../../components/formControls";
import { ScreenHeading } from "../../components/ScreenHeading";
import { useSettingsStore } from "../../stores/settings";
import { useUpdaterStore } from "../../stores/updater";
import type { Theme } from "../../stores/settings.logic";
import { editionTitle } from "../../texts/editionTitle";
import { fillText, textFor } from "../../texts/texts.logic";
import { OutputFolderRow, useOutputDir } from "../../tool/OutputFolder";
import { useShellCall } from "../../tool/useShellCall";
import { LibreOfficePanel, useLibreOffice } from "../../shared/libreOffice/LibreOfficePanel";
import { CaptureSettingsPanel } from "../../shared/captureSettings/CaptureSettingsPanel";
import {
  addressLabel,
  parallelChoiceValue,
  parallelChoices,
  parallelFromChoice,
  savePrefs,
  shownPrefs,
  AUTOMATIC,
  type ShownPrefs,
} from "./settings.logic";

const PRODUCT_PAGE = "https://ruvotools.com/document-converter";
const THEMES: readonly Theme[] = ["system", "light", "dark"];

function ThemeChoice() {
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  return (
    <fieldset className="flex flex-wrap items-center gap-4 text-sm">
      <legend className="float-left mr-2">{textFor("settings.theme")}</legend>
      {THEMES.map((t) => (
        <label key={t} className="flex items-center gap-1.5">
          <input type="radio" name="theme" value={t} checked={theme === t} onChange={() => setTheme(t)} />
          {textFor(`settings.themes.${t}`)}
        </label>
      ))}
    </fieldset>
  );
}

function SpeedSection({ shown, saving, onSave }: { shown: ShownPrefs; saving: boolean; onSave: (change: Partial<AppPrefs>) => void }) {
  const { prefs, autoParallel } = shown;
  return (
    <TitledSection title={textFor("settings.performance")}>
      <label className="flex flex-wrap items-center gap-3 text-sm">
        <span>{textFor("settings.parallel")}</span>
        <select
          className="rounded-md border border-border bg-background px-2 py-1"
          value={parallelChoiceValue(prefs.parallelJobs)}
          disabled={saving}
          onChange={(e) => onSave({ parallelJobs: parallelFromChoice(e.target.value) })}
          data-testid="parallel-jobs"
        >
          {parallelChoices(autoParallel, prefs.parallelJobs).map((choice) => (
            <option key={choice} value={choice}>
              {choice === AUTOMATIC ? fillText(textFor("settings.parallelAuto"), { n: autoParallel }) : choice}
            </option>
          ))}
        </select>
      </label>
      <div>
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={prefs.hardwareEncoding}
            disabled={saving}
            onChange={(e) => onSave({ hardwareEncoding: e.target.checked })}
          />
          {textFor("settings.hardware")}
        </label>
        <p className="mt-1 text-xs text-muted-foreground">{textFor("settings.hardwareHelp")}</p>
      </div>
    </TitledSection>
  );
}

function DocumentsSection() {
  const stored = useSettingsStore((s) => s.libreofficePath);
  const [found, recheck] = useLibreOffice(stored);
  return (
    <TitledSection title={textFor("settings.documents")}>
      <p className="text-sm">{textFor("settings.libreofficeHelp")}</p>
      <LibreOfficePanel found={found} onInstalled={recheck} pdf />
    </TitledSection>
  );
}

function UpdateControls() {
  const state = useUpdaterStore((s) => s.state);
  const checkNow = useUpdaterStore((s) => s.checkNow);
  const install = useUpdaterStore((s) => s.install);
  return (
    <div className="flex flex-wrap items-center gap-3 text-sm">
      <Button
        variant="outline"
        disabled={state.at === "checking" || state.at === "downloading"}
        onClick={() => void checkNow(true)}
        data-testid="update-check"
      >
        {textFor(state.at === "checking" ? "updates.checking" : "updates.check")}
      </Button>
      {state.at === "none" && <span className="text-muted-foreground">{textFor("updates.none")}</span>}
      {state.at === "available" && (
        <Button onClick={() => void install()} data-testid="update-install">
          {fillText(textFor("updates.available"), { v: state.version })} {textFor("updates.install")}
        </Button>
      )}
      {state.at === "error" && (
        <span role="alert" className="text-danger" data-testid="update-error">
          {fillText(textFor("updates.failed"), { e: state.message })}
        </span>
      )}
    </div>
  );
}

function AboutSection() {
  const [version, setVersion] = useState("");
  const crashReports = useSettingsStore((s) => s.crashReports);
  const setCrashReports = useSettingsStore((s) => s.setCrashReports);
  useShellCall(shell.appVersion, [], setVersion);
  return (
    <TitledSection title={textFor("settings.about")}>
      <p className="text-sm">
        {editionTitle}
        {version && <span className="text-muted-foreground"> {fillText(textFor("settings.version"), { v: version })}</span>}
      </p>
      <UpdateControls />
      <Note>{textFor("capture.privacy")}</Note>
      <div>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={crashReports} onChange={(e) => setCrashReports(e.target.checked)} />
          {textFor("settings.crashReports")}
        </label>
        <p className="mt-1 text-xs text-muted-foreground">{textFor("settings.crashReportsHelp")}</p>
      </div>
      <Button variant="link" onClick={() => void shell.openUrl(PRODUCT_PAGE).catch(() => {})}>
        {addressLabel(PRODUCT_PAGE)}
      </Button>
    </TitledSection>
  );
}

export function SettingsScreen() {
  const [shown, setShown] = useState<ShownPrefs | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const outputDir = useOutputDir();

  useShellCall(
    prefsApi.appPrefs,
    [],
    (reply) => setShown(shownPrefs(reply)),
    (error) => setFailure(friendlyError(error)),
  );

  // One save at a time: each sends the shown preferences with one change, so
  // a second change made before the first answer would undo the first.
  const save = async (change: Partial<AppPrefs>) => {
    if (!shown || saving) return;
    setSaving(true);
    const outcome = await savePrefs(prefsApi.setAppPrefs, shown.prefs, change);
    setSaving(false);
    if (outcome.ok) {
      setShown(outcome.shown);
      setFailure(null);
    } else {
      setFailure(outcome.error);
    }
  };

  return (
    <section className="mx-auto max-w-3xl space-y-5 p-8" data-screen="settings">
      <ScreenHeading title={textFor("settings.title")} summary={textFor("settings.intro")} />
      <TitledSection title={textFor("settings.general")}>
        <OutputFolderRow folder={outputDir} />
        <ThemeChoice />
      </TitledSection>
      {shown && <SpeedSection shown={shown} saving={saving} onSave={save} />}
      {EDITION_TOOLS.includes("screenshot") && <CaptureSettingsPanel />}
      {EDITION_TOOLS.includes("docs") && <DocumentsSection />}
      <AboutSection />
      {failure !== null && (
        <ErrorLine testId="settings-error">{failure}</ErrorLine>
      )}
    </section>
  );
}
