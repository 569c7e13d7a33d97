import type { CaptureMode } from "../../bridge/api/capture";
import { textFor } from "../../texts/texts.logic";

/** The line at the top of an overlay that says how to answer the capture, or what it is doing with the answer. */
export function HintPill({ mode, reading = false }: { mode: CaptureMode; reading?: boolean }) {
  return (
    <div
      data-testid="capture-hint"
      className="pointer-events-none absolute top-4 left-1/2 -translate-x-1/2 rounded-full bg-black/80 px-4 py-1.5 text-sm whitespace-nowrap text-white"
    >
      {textFor(reading ? "capture.reading" : `capture.hints.${mode}`)}
    </div>
  );
}
