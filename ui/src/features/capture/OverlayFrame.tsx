import type { PointerEventHandler, ReactNode, SyntheticEvent } from "react";
import { HintPill } from "./HintPill";
import type { CaptureMode } from "../../bridge/api/capture";

/** Once the picture is decoded its first paint draws it whole, rather than the page's background first. */
function whenDecoded(onDrawable: () => void) {
  return (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    void (img.decode ? img.decode() : Promise.resolve()).catch(() => {}).then(onDrawable);
  };
}

/**
 * An overlay's whole window: the monitor's picture under a crosshair, what the mode draws over it, and the hint on top.
 * `onReady` runs once the picture can be drawn; `onFailed` when it cannot be loaded at all.
 */
export function OverlayFrame({
  picture,
  mode,
  testId,
  reading = false,
  onReady,
  onFailed,
  onPointerDown,
  onPointerMove,
  onPointerUp,
  children,
}: {
  picture: string;
  mode: CaptureMode;
  testId: string;
  reading?: boolean;
  onReady: () => void;
  onFailed: () => void;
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
      <img
        src={picture}
        alt=""
        draggable={false}
        className="absolute inset-0 h-full w-full"
        onLoad={whenDecoded(onReady)}
        onError={onFailed}
      />
      {children}
      <HintPill mode={mode} reading={reading} />
    </div>
  );
}
