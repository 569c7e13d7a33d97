import { useRef, useState, type PointerEvent } from "react";
import { dragBox, sharePoint, startDrag, type CropBox, type CropDrag } from "./image.logic";

const percent = (share: number) => `${share * 100}%`;

/**
 * The picture with the crop area drawn on it: everything outside the area is
 * dimmed. Dragging inside the area moves it; dragging elsewhere draws a new one.
 */
export function CropPreview({
  url,
  box,
  ratio,
  aspect,
  onBox,
  onAspect,
}: {
  url: string;
  box: CropBox;
  ratio: number | null;
  aspect: number;
  onBox: (box: CropBox) => void;
  onAspect: (aspect: number) => void;
}) {
  const picture = useRef<HTMLImageElement>(null);
  const [drag, setDrag] = useState<CropDrag | null>(null);

  const pointAt = (e: PointerEvent) => sharePoint(e.clientX, e.clientY, picture.current!.getBoundingClientRect());

  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || !picture.current) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    setDrag(startDrag(pointAt(e), box));
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    if (drag === null || !picture.current) return;
    const next = dragBox(drag, pointAt(e), ratio, aspect);
    if (next !== null) onBox(next);
  };
  const up = () => setDrag(null);

  const inset = `${percent(box.y)} ${percent(1 - box.x - box.w)} ${percent(1 - box.y - box.h)} ${percent(box.x)}`;
  return (
    <div
      className="relative inline-block max-w-full cursor-crosshair touch-none select-none"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      data-testid="crop-preview"
    >
      <img
        ref={picture}
        src={url}
        alt=""
        draggable={false}
        className="block max-h-80 max-w-full brightness-50"
        onLoad={(e) => onAspect(e.currentTarget.naturalWidth / Math.max(1, e.currentTarget.naturalHeight))}
      />
      <img src={url} alt="" draggable={false} className="absolute inset-0 h-full w-full" style={{ clipPath: `inset(${inset})` }} />
      <div
        className="absolute border-2 border-white"
        style={{ left: percent(box.x), top: percent(box.y), width: percent(box.w), height: percent(box.h) }}
        data-testid="crop-box"
      />
    </div>
  );
}
