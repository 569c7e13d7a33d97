import { VolumeX } from "lucide-react";
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import { useStore } from "zustand";
import { cn } from "../../components/cn";
import { textFor } from "../../texts/texts.logic";
import { formatClock } from "../../tool/clock.logic";
import { timeAtClick, type EditPart } from "./editor.logic";
import { usePlayheadClock, usePlayheadTime, type Playhead } from "./playhead";
import type { Timeline } from "./timeline";
import { Waveform } from "./Waveform";

const share = (t: number, duration: number) => `${duration > 0 ? (t / duration) * 100 : 0}%`;

/**
 * The strip under the video: thumbnails, waveform, the parts and the playhead.
 * A click on a part selects it and moves the playhead to the clicked moment, which
 * lies in that part; a click on a gap between parts only moves the playhead. While the
 * video plays only the playhead and the box's value follow it; the rest stays as drawn.
 */
export function TimelineBox({
  timeline,
  parts,
  selected,
  playhead,
  onSeek,
  onSelect,
}: {
  timeline: Timeline;
  parts: readonly EditPart[];
  selected: number | null;
  playhead: Playhead;
  onSeek: (t: number) => void;
  onSelect: (part: EditPart, clicked: number | null) => void;
}) {
  const { duration } = timeline;
  const clickBox = (e: MouseEvent<HTMLDivElement>) => {
    const t = timeAtClick(e.clientX, e.currentTarget.getBoundingClientRect(), duration);
    if (t !== null) onSeek(t);
  };
  const keys = (e: KeyboardEvent<HTMLDivElement>) => {
    const { time } = playhead.getState();
    if (e.key === "ArrowRight") onSeek(Math.min(duration, time + 1));
    else if (e.key === "ArrowLeft") onSeek(Math.max(0, time - 1));
    else return;
    e.preventDefault();
  };
  return (
    <TimelineSlider playhead={playhead} duration={duration} onClick={clickBox} onKeyDown={keys}>
      <div className="pointer-events-none absolute inset-0 flex opacity-40" aria-hidden="true">
        {timeline.thumbnails.map((src, i) => (
          <img key={i} src={src} alt="" className="h-14 min-w-0 flex-1 object-cover" />
        ))}
      </div>
      {timeline.hasAudio && <Waveform peaks={timeline.peaks} />}
      {parts.map((part) => (
        <button
          key={part.id}
          type="button"
          aria-label={`${formatClock(part.start)}–${formatClock(part.end)}`}
          aria-pressed={part.id === selected}
          data-testid="timeline-part"
          onClick={(e) => {
            e.stopPropagation();
            // A part chosen with the keyboard keeps the playhead where it is.
            const box = e.currentTarget.parentElement;
            const at = e.detail > 0 && box ? timeAtClick(e.clientX, box.getBoundingClientRect(), duration) : null;
            onSelect(part, at);
          }}
          style={{ left: share(part.start, duration), width: share(part.end - part.start, duration) }}
          className={cn(
            "absolute inset-y-0 border-x border-primary bg-primary/10 text-left align-top",
            part.id === selected && "z-10 border-2 bg-primary/25",
          )}
        >
          <span className="absolute left-1 top-0.5 flex items-center gap-1 text-[10px] leading-none text-foreground">
            {part.speed !== 1 && `${part.speed}×`}
            {/* Drawn, not a character: not every system font has a speaker. */}
            {part.muted && <VolumeX size={10} aria-hidden="true" data-testid="muted-mark" />}
          </span>
        </button>
      ))}
      <PlayheadMark playhead={playhead} duration={duration} />
    </TimelineSlider>
  );
}

/** The box as a slider whose value is the playhead's, to the second. */
function TimelineSlider({
  playhead,
  duration,
  onClick,
  onKeyDown,
  children,
}: {
  playhead: Playhead;
  duration: number;
  onClick: (e: MouseEvent<HTMLDivElement>) => void;
  onKeyDown: (e: KeyboardEvent<HTMLDivElement>) => void;
  children: ReactNode;
}) {
  const second = useStore(playhead, (s) => Math.round(s.time));
  const clock = usePlayheadClock(playhead);
  return (
    <div
      role="slider"
      tabIndex={0}
      aria-label={textFor("recorder.editor")}
      aria-valuemin={0}
      aria-valuemax={Math.round(duration)}
      aria-valuenow={second}
      aria-valuetext={clock}
      onClick={onClick}
      onKeyDown={onKeyDown}
      data-testid="timeline"
      className="relative h-14 cursor-pointer overflow-hidden rounded-md border border-border bg-muted focus:outline-none focus-visible:ring-2 focus-visible:ring-primary"
    >
      {children}
    </div>
  );
}

function PlayheadMark({ playhead, duration }: { playhead: Playhead; duration: number }) {
  const time = usePlayheadTime(playhead);
  return (
    <div
      className="pointer-events-none absolute inset-y-0 z-20 w-0.5 bg-danger"
      style={{ left: share(time, duration) }}
      data-testid="playhead"
      aria-hidden="true"
    />
  );
}
