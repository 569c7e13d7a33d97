import { Circle, Crop, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { captureApi, onAreaPicked } from "../../bridge/api/capture";
import { onRecorderFinished, onRecorderTick, recorderApi } from "../../bridge/api/recorder";
import { isShell, shell, type Unlisten } from "../../bridge/api/shell";
import { rawErrorText } from "../../bridge/errors.logic";
import { Button } from "../../components/controls";
import { cn } from "../../components/cn";
import { fillText, textFor } from "../../texts/texts.logic";
import { OutputFolderRow, useOutputDir } from "../../tool/OutputFolder";
import { FailureLine } from "./FailureLine";
import type { RecorderTrouble } from "./failure.logic";
import { Countdown, RecordingStatus } from "./RecordingStatus";
import { Check, NamedList, selectClass } from "./SetupControls";
import {
  FRAME_RATES,
  INITIAL_SETUP_CHOICES,
  SOURCE_KINDS,
  canStartRecording,
  changeSetup,
  monitorSize,
  recordOptions,
  recordSource,
  monitorsAnswer,
  setupChange,
  sourcesAnswer,
  type RecorderSources,
  type SetupChoices,
  type SourceKind,
} from "./setup.logic";

type Phase =
  | { name: "setup" }
  | { name: "countdown"; n: number }
  | { name: "recording"; paused: boolean; elapsed: number }
  | { name: "saving" };

const PAUSE_KEYS = "CommandOrControl+Shift+P";
const STOP_KEYS = "CommandOrControl+Shift+S";
const COUNTDOWN_FROM = 3;

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Chooses what to record, counts down, and controls the recording until it is saved. */
export function RecorderSetup({ onDone }: { onDone: (path: string) => void }) {
  const [sources, setSources] = useState<RecorderSources | null>(null);
  const [choices, dispatch] = useReducer(changeSetup, INITIAL_SETUP_CHOICES);
  const [hide, setHide] = useState(true);
  const [phase, setPhase] = useState<Phase>({ name: "setup" });
  const [failure, setFailure] = useState<RecorderTrouble | null>(null);
  const outputDir = useOutputDir();
  const paused = useRef(false);
  const shortcuts = useRef<Unlisten[]>([]);
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;

  const load = useCallback(() => {
    if (!isShell) return;
    recorderApi.recorderSources().then(
      (answer) => setSources(sourcesAnswer(answer)),
      (error: unknown) => setFailure({ error: rawErrorText(error) }),
    );
    shell.availableMonitors().then((answer) => dispatch(setupChange("monitors", monitorsAnswer(answer))), () => {});
  }, []);

  const dropShortcuts = () => {
    for (const off of shortcuts.current) off();
    shortcuts.current = [];
  };

  const restoreWindow = async () => {
    await shell.window.unminimize().catch(() => {});
    await shell.window.setFocus().catch(() => {});
  };

  useEffect(() => {
    load();
    const offs = [
      onAreaPicked((picked) => dispatch(setupChange("area", picked))),
      onRecorderTick((tick) => {
        paused.current = tick.state === "paused";
        setPhase({ name: "recording", paused: paused.current, elapsed: tick.elapsed });
      }),
      onRecorderFinished((finished) => {
        dropShortcuts();
        void restoreWindow();
        setPhase({ name: "setup" });
        if (finished?.path) onDoneRef.current(finished.path);
        else if (finished?.error) setFailure({ error: finished.error, kept: finished.kept, details: finished.details });
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [load]);

  // Shortcuts end with the screen: a later press must not reach a setup that is gone.
  useEffect(() => () => dropShortcuts(), []);

  const pickArea = () => {
    captureApi.captureStart("pick").catch((error: unknown) => setFailure({ error: rawErrorText(error) }));
  };

  const pauseOrResume = () => {
    const step = paused.current ? recorderApi.recorderResume : recorderApi.recorderPause;
    step().catch((error: unknown) => setFailure({ error: rawErrorText(error) }));
  };

  const stop = () => {
    setFailure(null);
    setPhase({ name: "saving" });
    recorderApi.recorderStop().catch((error: unknown) => {
      // A stop that fails has still ended the recording (or found none): the recorder is
      // idle, so the set-up comes back with the reason.
      // A save that failed was told first, with the folder that keeps the recorded
      // parts: that word stands.
      dropShortcuts();
      void restoreWindow();
      setFailure((told) => told ?? { error: rawErrorText(error) });
      setPhase({ name: "setup" });
    });
  };
  const handlers = useRef({ pauseOrResume, stop });
  handlers.current = { pauseOrResume, stop };

  const { kind, monitors, monitorIndex, area, windowTitle, fps, cursor, ring, systemAudio, mic, camera } = choices;
  const choose =
    <F extends keyof SetupChoices>(field: F) =>
    (value: SetupChoices[F]) =>
      dispatch(setupChange(field, value));
  const source = recordSource(choices);

  const start = async () => {
    // Everything the recording uses is fixed now: changes during the countdown do not count.
    const folder = outputDir;
    const fixed = { ...choices };
    const hideWindow = hide;
    if (source === null || folder === null) return;
    setFailure(null);
    for (let n = COUNTDOWN_FROM; n >= 1; n--) {
      setPhase({ name: "countdown", n });
      await wait(1000);
    }
    try {
      const options = recordOptions(source, fixed);
      if (hideWindow) await shell.window.minimize();
      for (const [keys, act] of [
        [PAUSE_KEYS, () => handlers.current.pauseOrResume()],
        [STOP_KEYS, () => handlers.current.stop()],
      ] as const) {
        // Another program may hold the keys; the buttons still work.
        const off = await shell.registerShortcut(keys, (state) => state === "Pressed" && act()).catch(() => null);
        if (off) shortcuts.current.push(off);
      }
      await recorderApi.recorderStart(options, folder);
      paused.current = false;
      setPhase((now) => (now.name === "countdown" ? { name: "recording", paused: false, elapsed: 0 } : now));
    } catch (error) {
      dropShortcuts();
      await restoreWindow();
      setPhase({ name: "setup" });
      setFailure({ error: rawErrorText(error) });
    }
  };

  if (sources && !sources.supported) {
    return (
      <p className="text-sm text-muted-foreground" data-testid="recorder-unsupported">
        {sources.reason ?? textFor("recorder.unsupported")}
      </p>
    );
  }

  if (phase.name === "countdown") return <Countdown n={phase.n} />;

  if (phase.name === "recording" || phase.name === "saving") {
    return (
      <RecordingStatus
        paused={phase.name === "recording" && phase.paused}
        saving={phase.name === "saving"}
        elapsed={phase.name === "recording" ? phase.elapsed : 0}
        failure={failure}
        onPauseOrResume={pauseOrResume}
        onStop={stop}
      />
    );
  }

  const chooseKind = (next: SourceKind) => {
    choose("kind")(next);
    if (next === "region" && area === null) pickArea();
  };

  return (
    <section aria-label={textFor("recorder.start")} className="space-y-4 rounded-lg border border-border p-4 text-sm" data-testid="recorder-setup">
      <fieldset className="flex flex-wrap items-center gap-4">
        <legend className="sr-only">{textFor("recorder.source")}</legend>
        <span aria-hidden="true" className="font-medium">
          {textFor("recorder.source")}
        </span>
        {SOURCE_KINDS.map((k) => (
          <label key={k} className="flex items-center gap-1.5">
            <input type="radio" name="recorder-source" value={k} checked={kind === k} onChange={() => chooseKind(k)} />
            {textFor(`recorder.sources.${k}`)}
          </label>
        ))}
      </fieldset>

      {kind === "screen" && monitors.length > 1 && (
        <select
          aria-label={textFor("recorder.sources.screen")}
          className={selectClass}
          value={monitorIndex}
          onChange={(e) => choose("monitorIndex")(Number(e.target.value))}
        >
          {monitors.map((m, i) => (
            <option key={i} value={i}>
              {fillText(textFor("recorder.monitor"), { n: i + 1 }) + monitorSize(m)}
            </option>
          ))}
        </select>
      )}
      {kind === "region" && (
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="outline" onClick={pickArea}>
            <Crop size={16} aria-hidden="true" />
            {textFor(area ? "recorder.region.change" : "recorder.region.select")}
          </Button>
          {area && (
            <span data-testid="recorder-area">{fillText(textFor("recorder.region.chosen"), { w: area.width, h: area.height })}</span>
          )}
        </div>
      )}
      {kind === "window" && (
        <div className="flex items-center gap-2">
          <select
            aria-label={textFor("recorder.window")}
            className={cn(selectClass, "min-w-0 flex-1")}
            value={windowTitle}
            onChange={(e) => choose("windowTitle")(e.target.value)}
          >
            <option value="">{textFor("recorder.pickWindow")}</option>
            {sources?.windows.map((title) => (
              <option key={title} value={title}>
                {title}
              </option>
            ))}
          </select>
          <Button variant="ghost" aria-label={textFor("recorder.refresh")} title={textFor("recorder.refresh")} onClick={load}>
            <RefreshCw size={16} aria-hidden="true" />
          </Button>
        </div>
      )}

      <div className="flex flex-wrap items-center gap-4">
        <NamedList label="recorder.mic" none="recorder.noMic" names={sources?.microphones ?? []} value={mic} onChange={choose("mic")} />
        <Check label="recorder.systemAudio" checked={systemAudio} onChange={choose("systemAudio")} />
        {(sources?.cameras.length ?? 0) > 0 && (
          <NamedList label="recorder.camera" none="recorder.noCamera" names={sources!.cameras} value={camera} onChange={choose("camera")} />
        )}
      </div>

      <div className="flex flex-wrap items-center gap-4">
        <label className="flex items-center gap-2">
          <span>{textFor("recorder.fps")}</span>
          <select className={selectClass} value={fps} onChange={(e) => choose("fps")(Number(e.target.value))}>
            {FRAME_RATES.map((rate) => (
              <option key={rate} value={rate}>
                {rate}
              </option>
            ))}
          </select>
        </label>
        <Check label="recorder.cursor" checked={cursor} onChange={choose("cursor")} />
        <Check label="recorder.cursorRing" checked={ring && cursor} disabled={!cursor} onChange={choose("ring")} />
        <Check label="recorder.hide" checked={hide} onChange={setHide} />
      </div>

      <OutputFolderRow folder={outputDir} />
      {failure !== null && <FailureLine failure={failure} />}
      <Button
        disabled={!canStartRecording(source, outputDir, sources !== null)}
        onClick={() => void start()}
        className="bg-danger text-white hover:bg-danger/90"
      >
        <Circle size={16} fill="currentColor" aria-hidden="true" />
        {textFor("recorder.start")}
      </Button>
    </section>
  );
}
