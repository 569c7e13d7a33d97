import { useEffect, useRef } from "react";
import { WAVE_HEIGHT, WAVE_WIDTH, waveBars } from "./editor.logic";

/** The recording's loudness as bars, stretched over the timeline's width. */
export function Waveform({ peaks }: { peaks: readonly number[] }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const surface = canvas.current;
    const context = surface?.getContext("2d");
    if (!surface || !context) return;
    context.clearRect(0, 0, WAVE_WIDTH, WAVE_HEIGHT);
    context.fillStyle = getComputedStyle(surface).color;
    for (const bar of waveBars(peaks)) context.fillRect(bar.x, bar.y, bar.width, bar.height);
  }, [peaks]);
  return (
    <canvas
      ref={canvas}
      width={WAVE_WIDTH}
      height={WAVE_HEIGHT}
      aria-hidden="true"
      data-testid="waveform"
      className="pointer-events-none absolute inset-x-0 top-1 h-12 w-full text-primary opacity-70"
    />
  );
}
