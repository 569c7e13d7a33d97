import type { PointerEvent } from "react";
import { OverlayFrame } from "./OverlayFrame";
import type { Point } from "../../shared/rect.logic";
import { MAGNIFIER_SIZE, MAGNIFIER_ZOOM, magnifierCorner, magnifierOffset } from "./overlay.logic";

interface ColorPickerOverlayProps {
  picture: string;
  pointer: Point;
  onMove: (p: Point) => void;
  onPick: (p: Point, button: number) => void;
  onReady: () => void;
  onFailed: () => void;
}

/** The colour mode of the overlay: a click takes one pixel; a magnifier shows which. */
export function ColorPickerOverlay({ picture, pointer, onMove, onPick, onReady, onFailed }: ColorPickerOverlayProps) {
  const at = (e: PointerEvent) => ({ x: e.clientX, y: e.clientY });
  return (
    <OverlayFrame
      picture={picture}
      mode="color"
      testId="capture-color"
      onReady={onReady}
      onFailed={onFailed}
      onPointerMove={(e) => onMove(at(e))}
      onPointerDown={(e) => onPick(at(e), e.button)}
    >
      {pointer.x >= 0 && <Magnifier picture={picture} pointer={pointer} />}
    </OverlayFrame>
  );
}

function Magnifier({ picture, pointer }: { picture: string; pointer: Point }) {
  const corner = magnifierCorner(pointer, window.innerWidth, window.innerHeight);
  const offset = magnifierOffset(pointer);
  const marker = 10;
  return (
    <div
      data-testid="capture-magnifier"
      className="pointer-events-none absolute overflow-hidden rounded-full border-4 border-white shadow-2xl"
      style={{ left: corner.x, top: corner.y, width: MAGNIFIER_SIZE, height: MAGNIFIER_SIZE, boxSizing: "content-box" }}
    >
      <img
        src={picture}
        alt=""
        draggable={false}
        className="absolute max-w-none"
        style={{
          left: offset.x,
          top: offset.y,
          width: MAGNIFIER_ZOOM * window.innerWidth,
          height: MAGNIFIER_ZOOM * window.innerHeight,
          imageRendering: "pixelated",
        }}
      />
      <div
        className="absolute border border-black"
        style={{
          left: MAGNIFIER_SIZE / 2 - marker / 2,
          top: MAGNIFIER_SIZE / 2 - marker / 2,
          width: marker,
          height: marker,
          outline: "1px solid white",
        }}
      />
    </div>
  );
}
