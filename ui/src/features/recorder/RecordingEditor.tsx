import { Scissors, Trash2, Volume2, VolumeX } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { jobsApi } from "../../bridge/api/jobs";
import { recorderApi } from "../../bridge/api/recorder";
import { friendlyError } from "../../bridge/errors.logic";
import { Button, ErrorLine } from "../../components/controls";
import { useJobsStore } from "../../stores/jobs";
import { countText, fillText, textFor } from "../../texts/texts.logic";
import { formatClock } from "../../tool/clock.logic";
import { JobRow } from "../../tool/JobRow";
import { useOutputDir } from "../../tool/OutputFolder";
import { useShellCall } from "../../tool/useShellCall";
import { baseName, outputNameNote } from "../../tool/toolPage.logic";
import {
  CARD_DEFAULT_SECONDS,
  SPEEDS,
  exportOptions,
  exportedLength,
  newPart,
  partAt,
  playbackTarget,
  playheadInPart,
  removePart,
  splitAt,
  titleCards,
  updatePart,
  type EditPart,
} from "./editor.logic";
import { LocalVideo } from "../../components/LocalVideo";
import type { Timeline } from "./timeline";
import { TimelineBox } from "./TimelineBox";
import { TitleCardFields } from "./TitleCardFields";
import { createPlayhead, usePlayheadClock, type Playhead } from "./playhead";

const QUALITIES = ["high", "medium", "low"] as const;
type Quality = (typeof QUALITIES)[number];

const selectClass = "rounded-md border border-border bg-background px-2 py-1 disabled:opacity-50";

function PlayheadClock({ playhead }: { playhead: Playhead }) {
  return <span data-testid="editor-playhead">{usePlayheadClock(playhead)}</span>;
}

/** Cuts a recording (or any video) into parts and exports the edit as a new MP4 file. */
export function RecordingEditor({ path }: { path: string }) {
  const [timeline, setTimeline] = useState<Timeline | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [parts, setParts] = useState<readonly EditPart[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [playhead] = useState(createPlayhead);
  const [quality, setQuality] = useState<Quality>("medium");
  const [opening, setOpening] = useState("");
  const [closing, setClosing] = useState("");
  const [seconds, setSeconds] = useState(CARD_DEFAULT_SECONDS);
  const [exportError, setExportError] = useState<string | null>(null);
  const outputDir = useOutputDir();
  const video = useRef<HTMLVideoElement>(null);
  const sync = useJobsStore((s) => s.sync);
  const jobs = useJobsStore(
    useShallow((s) => [...s.jobs.values()].filter((job) => job.tool === "recorder" && job.inputs[0] === path)),
  );

  useShellCall(
    () => recorderApi.recorderTimeline(path) as Promise<unknown> as Promise<Timeline>,
    [path],
    (answer) => {
      setTimeline(answer);
      setParts([newPart(0, answer.duration)]);
    },
    (failure) => setLoadError(friendlyError(failure)),
  );

  // The preview plays what the export will hold: deleted stretches are skipped,
  // and each part plays at its speed and with its sound on or off.
  const follow = useCallback(() => {
    const player = video.current;
    if (!player) return;
    const t = player.currentTime;
    const target = playbackTarget(parts, t);
    if (target === null) player.pause();
    else if (target !== t) player.currentTime = target;
    const part = partAt(parts, player.currentTime);
    if (part) {
      player.playbackRate = part.speed;
      player.muted = part.muted;
    }
    playhead.setState({ time: player.currentTime });
  }, [parts, playhead]);

  const seek = (t: number) => {
    if (video.current) video.current.currentTime = t;
    playhead.setState({ time: t });
  };

  if (loadError !== null) {
    return (
      <ErrorLine testId="editor-error">{loadError}</ErrorLine>
    );
  }
  if (!timeline) {
    return (
      <p className="text-sm text-muted-foreground" data-testid="editor-loading">
        {textFor("recorder.loading")}
      </p>
    );
  }

  const selectedPart = parts.find((p) => p.id === selected) ?? null;
  const name = baseName(path);
  const cards = titleCards(opening, closing, seconds);

  const startExport = async () => {
    if (outputDir === null) return;
    setExportError(null);
    const options = exportOptions(parts, quality, cards);
    try {
      const ids = await jobsApi.enqueueJobs("recorder", [path], options, outputDir);
      sync(await jobsApi.listJobs(), ids);
    } catch (failure) {
      setExportError(friendlyError(failure));
    }
  };

  return (
    <section aria-label={textFor("recorder.editor")} className="space-y-4" data-testid="recording-editor">
      <h2 className="truncate text-lg font-semibold" title={path}>
        {name}
      </h2>
      <LocalVideo
        ref={video}
        path={path}
        controls
        preload="metadata"
        onTimeUpdate={follow}
        onSeeked={follow}
        data-testid="editor-video"
        className="max-h-[45vh] w-full bg-black"
      />
      <div className="space-y-1">
        <TimelineBox
          timeline={timeline}
          parts={parts}
          selected={selected}
          playhead={playhead}
          onSeek={seek}
          onSelect={(part, clicked) => {
            setSelected(part.id);
            seek(playheadInPart(part, clicked ?? playhead.getState().time));
          }}
        />
        <div className="flex justify-between text-xs tabular-nums text-muted-foreground">
          <PlayheadClock playhead={playhead} />
          <span data-testid="editor-summary">
            {fillText(countText("recorder.partCount", parts.length), { len: formatClock(exportedLength(parts, cards)) })}
          </span>
          <span>{formatClock(timeline.duration)}</span>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-3 text-sm">
        <Button variant="outline" onClick={() => setParts(splitAt(parts, playhead.getState().time))}>
          <Scissors size={16} aria-hidden="true" />
          {textFor("recorder.split")}
        </Button>
        <Button
          variant="outline"
          disabled={selectedPart === null || parts.length < 2}
          onClick={() => {
            if (selectedPart === null) return;
            setParts(removePart(parts, selectedPart.id));
            setSelected(null);
          }}
        >
          <Trash2 size={16} aria-hidden="true" />
          {textFor("recorder.remove")}
        </Button>
        <label className="flex items-center gap-2">
          <span>{textFor("recorder.speed")}</span>
          <select
            className={selectClass}
            disabled={selectedPart === null}
            value={selectedPart?.speed ?? 1}
            onChange={(e) => selectedPart && setParts(updatePart(parts, selectedPart.id, { speed: Number(e.target.value) }))}
          >
            {SPEEDS.map((speed) => (
              <option key={speed} value={speed}>
                {`${speed}×`}
              </option>
            ))}
          </select>
        </label>
        <Button
          variant="outline"
          disabled={selectedPart === null}
          onClick={() => selectedPart && setParts(updatePart(parts, selectedPart.id, { muted: !selectedPart.muted }))}
        >
          {selectedPart?.muted ? <Volume2 size={16} aria-hidden="true" /> : <VolumeX size={16} aria-hidden="true" />}
          {textFor(selectedPart?.muted ? "recorder.unmute" : "recorder.mute")}
        </Button>
        {selectedPart === null && <span className="text-muted-foreground">{textFor("recorder.selectHint")}</span>}
      </div>
      <TitleCardFields
        opening={opening}
        closing={closing}
        seconds={seconds}
        onOpening={setOpening}
        onClosing={setClosing}
        onSeconds={setSeconds}
      />
      <div className="flex flex-wrap items-center gap-3 border-t border-border pt-4 text-sm">
        <label className="flex items-center gap-2">
          <span>{textFor("recorder.quality")}</span>
          <select className={selectClass} value={quality} onChange={(e) => setQuality(e.target.value as Quality)}>
            {QUALITIES.map((q) => (
              <option key={q} value={q}>
                {textFor(`recorder.qualities.${q}`)}
              </option>
            ))}
          </select>
        </label>
        <Button disabled={outputDir === null} onClick={() => void startExport()}>
          {textFor("recorder.export")}
        </Button>
        <span className="text-xs text-muted-foreground">{outputNameNote(textFor("recorder.exportNote"), path)}</span>
      </div>
      {exportError !== null && (
        <ErrorLine testId="export-error">{exportError}</ErrorLine>
      )}
      {jobs.length > 0 && (
        <ul className="divide-y divide-border rounded-lg border border-border" data-testid="editor-jobs">
          {jobs.map((job) => (
            <JobRow key={job.id} job={job} />
          ))}
        </ul>
      )}
    </section>
  );
}
