import { Pause, Play, Square } from "lucide-react";
import { Button } from "../../components/controls";
import { cn } from "../../components/cn";
import { fillText, textFor } from "../../texts/texts.logic";
import { formatClock } from "../../tool/clock.logic";
import { FailureLine } from "./FailureLine";
import type { RecorderTrouble } from "./failure.logic";

/** The seconds before a recording starts, read out at once to screen readers. */
export function Countdown({ n }: { n: number }) {
  return (
    <div className="flex flex-col items-center gap-2 py-10" role="status" aria-live="assertive" data-testid="recorder-countdown">
      <span className="text-6xl font-bold tabular-nums" aria-hidden="true">
        {n}
      </span>
      <span>{fillText(textFor("recorder.countdown"), { n })}</span>
    </div>
  );
}

/** A running recording: its state, its clock, and pause or resume and stop. */
export function RecordingStatus({
  paused,
  saving,
  elapsed,
  failure,
  onPauseOrResume,
  onStop,
}: {
  paused: boolean;
  saving: boolean;
  elapsed: number;
  failure: RecorderTrouble | null;
  onPauseOrResume: () => void;
  onStop: () => void;
}) {
  return (
    <section aria-label={textFor("recorder.recording")} className="space-y-3 rounded-lg border border-border p-4" data-testid="recorder-running">
      <div className="flex items-center gap-3">
        <span
          aria-hidden="true"
          className={cn("size-3 shrink-0 rounded-full", paused || saving ? "bg-muted-foreground" : "animate-pulse bg-danger")}
        />
        <span className="font-medium" data-testid="recorder-status">
          {textFor(saving ? "recorder.saving" : paused ? "recorder.paused" : "recorder.recording")}
        </span>
        <span className="tabular-nums text-muted-foreground" data-testid="recorder-clock">
          {formatClock(elapsed)}
        </span>
        <span className="flex-1" />
        <Button variant="outline" disabled={saving} onClick={onPauseOrResume}>
          {paused ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
          {textFor(paused ? "recorder.resume" : "recorder.pause")}
        </Button>
        <Button disabled={saving} onClick={onStop} className="bg-danger text-white hover:bg-danger/90">
          <Square size={16} aria-hidden="true" />
          {textFor("recorder.stop")}
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">{textFor("recorder.hotkeys")}</p>
      {failure !== null && <FailureLine failure={failure} />}
    </section>
  );
}
