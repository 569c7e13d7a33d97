import { Pause, Play, Square } from "lucide-react";
import { useEffect, useState, type MouseEvent } from "react";
import { onRecorderTick, recorderApi, type RecorderTick } from "../../bridge/api/recorder";
import { shell } from "../../bridge/api/shell";
import { cn } from "../../components/cn";
import { textFor } from "../../texts/texts.logic";
import { formatClock } from "../../tool/clock.logic";

/** Lets the user move the bar's window by dragging its background or its time. */
function dragWindow(e: MouseEvent) {
  if (e.button === 0 && e.target === e.currentTarget) void shell.window.startDragging().catch(() => {});
}

/** The small bar over a recording started from the overlay: time, pause or resume, stop. */
export function RecordingBar() {
  const [tick, setTick] = useState<RecorderTick>({ state: "recording", elapsed: 0 });
  const [saving, setSaving] = useState(false);

  useEffect(() => onRecorderTick(setTick), []);

  const paused = tick.state === "paused";
  const stop = () => {
    setSaving(true);
    recorderApi.recorderStop().catch(() => setSaving(false));
  };
  // The next tick shows the real state, so a failed pause or resume needs no word here.
  const toggle = () => void (paused ? recorderApi.recorderResume() : recorderApi.recorderPause()).catch(() => {});

  return (
    <div
      data-testid="recording-bar"
      data-state={tick.state}
      className="flex h-screen w-screen items-center gap-3 rounded-xl bg-neutral-900 px-3 text-white select-none"
      onMouseDown={dragWindow}
    >
      <span
        aria-hidden
        className={cn("size-3 shrink-0 rounded-full", paused ? "bg-neutral-500" : "animate-pulse bg-red-500")}
      />
      <span data-testid="recording-time" className="flex-1 text-sm tabular-nums" onMouseDown={dragWindow}>
        {saving ? textFor("recorder.saving") : formatClock(tick.elapsed)}
      </span>
      <button
        type="button"
        aria-label={textFor(paused ? "recorder.resume" : "recorder.pause")}
        disabled={saving}
        onClick={toggle}
        className="flex size-8 items-center justify-center rounded-md bg-white/10 hover:bg-white/20 disabled:opacity-50"
      >
        {paused ? <Play className="size-4" aria-hidden /> : <Pause className="size-4" aria-hidden />}
      </button>
      <button
        type="button"
        aria-label={textFor("recorder.stop")}
        disabled={saving}
        onClick={stop}
        className="flex size-8 items-center justify-center rounded-md bg-red-600 hover:opacity-90 disabled:opacity-50"
      >
        <Square className="size-3.5 fill-current" aria-hidden />
      </button>
    </div>
  );
}
