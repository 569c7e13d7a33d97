import type { Rect } from "../../bridge/api/capture";
import { sizeLabel } from "./overlay.logic";

const DIM = "rgba(0,0,0,0.45)";

/**
 * The chosen area over the frozen picture: a blue box, everything else
 * dimmed, and the answer's size in the picture's pixels above it.
 */
export function Highlight({ box, size }: { box: Rect; size: Rect }) {
  return (
    <>
      <div
        data-testid="capture-highlight"
        className="pointer-events-none absolute"
        style={{
          left: box.x,
          top: box.y,
          width: box.width,
          height: box.height,
          border: "2px solid #1f6feb",
          boxShadow: `0 0 0 100vmax ${DIM}`,
        }}
      />
      <div
        data-testid="capture-size"
        className="pointer-events-none absolute rounded bg-black/80 px-1.5 py-0.5 text-xs text-white tabular-nums"
        style={{ left: box.x, top: box.y - 28 }}
      >
        {sizeLabel(size)}
      </div>
    </>
  );
}

/** Nothing chosen yet: the whole picture is dimmed. */
export function Dimmed() {
  return <div data-testid="capture-dim" className="pointer-events-none absolute inset-0" style={{ background: DIM }} />;
}
