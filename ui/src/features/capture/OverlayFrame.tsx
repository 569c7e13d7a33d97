import type { PointerEventHandler, ReactNode } from "react";
import { HintPill } from "./HintPill";

/** An overlay's whole window: the monitor's picture under a crosshair, what the mode draws over it, and the hint on top. */
export function OverlayFrame({
  picture,
  mode,
  testId,
  onLoad,
  onPointerDown,
  onPointerMove,
  onPointerUp,
  children,
}: {
  picture: string;
  mode: string;
  testId: string;
  onLoad: () => void;
  onPointerDown: PointerEventHandler<HTMLDivElement>;
  onPointerMove: PointerEventHandler<HTMLDivElement>;
  onPointerUp?: PointerEventHandler<HTMLDivElement>;
  children: ReactNode;
}) {
  return (
    <div
      className="fixed inset-0 cursor-crosshair overflow-hidden select-none"
      data-testid={testId}
      onContextMenu={(e) => e.preventDefault()}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
    >
      <img src={picture} alt="" draggable={false} className="absolute inset-0 h-full w-full" onLoad={onLoad} />
      {children}
      <HintPill mode={mode} />
    </div>
  );
}
