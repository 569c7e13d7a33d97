import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { captureApi, onHeldInput, type CaptureMode, type CaptureShot, type Rect } from "../../bridge/api/capture";
import { assetUrl, shell } from "../../bridge/api/shell";
import { ColorPickerOverlay } from "./ColorPickerOverlay";
import { Dimmed, Highlight } from "./Highlight";
import { OverlayFrame } from "./OverlayFrame";
import { rectBetween, type Point } from "../../shared/rect.logic";
import { desktopToPage, gestureAnswer, isClickSized, toPagePixels, toShotPixels, windowAt, type GestureAnswer } from "./overlay.logic";

interface CaptureData {
  mode: CaptureMode;
  shot: CaptureShot;
}

const NOWHERE: Point = { x: -1, y: -1 };

// The native side ends the whole capture on every monitor and reports its own
// failures in the result card, so this page shows none.
const finish = (index: number, rect: Rect) => void captureApi.captureFinish(index, rect).catch(() => {});
const cancel = () => void captureApi.captureCancel().catch(() => {});

function wholePicture(shot: CaptureShot): Rect {
  return { x: 0, y: 0, width: shot.width, height: shot.height };
}

/** Physical picture pixels per page pixel. */
function scaleOf(data: CaptureData | null): number {
  return data && window.innerWidth > 0 ? data.shot.width / window.innerWidth : 1;
}

async function showAndFocus() {
  try {
    await shell.window.show();
    await shell.window.setFocus();
  } catch {
    // A window that cannot be raised still answers its keys once clicked.
  }
}

/** One monitor's overlay: its frozen picture, on which the user answers the capture. */
export function CaptureOverlay({ index }: { index: number }) {
  const [data, setData] = useState<CaptureData | null>(null);
  const [anchor, setAnchor] = useState<Point | null>(null);
  const [pointer, setPointer] = useState<Point>(NOWHERE);
  // The text mode's answer, kept on the picture while its text is read.
  const [reading, setReading] = useState<{ box: Rect; size: Rect } | null>(null);
  const latest = useRef<CaptureData | null>(null);
  latest.current = data;
  // An answer given before the picture could be drawn waits for it.
  const drawn = useRef(false);
  const held = useRef<Rect | null>(null);
  const answered = useRef(false);

  /**
   * Sends the answer once the picture is drawn. The text mode keeps its answer on the picture, saying that it reads
   * it, and takes no other until the native side closes the overlay.
   */
  const answer = useCallback(
    (rect: Rect) => {
      const current = latest.current;
      if (!current || answered.current) return;
      if (!drawn.current) {
        held.current = rect;
        return;
      }
      if (current.mode === "text") {
        answered.current = true;
        setReading({ box: toPagePixels(rect, scaleOf(current)), size: rect });
      }
      finish(index, rect);
    },
    [index],
  );

  const act = useCallback((reply: GestureAnswer) => (reply.kind === "cancel" ? cancel() : answer(reply.rect)), [answer]);

  // What was given while the window was still hidden, which the native side held: the
  // press comes once the window shows, in desktop pixels.
  useEffect(
    () =>
      onHeldInput((held) => {
        if (held.escape) return cancel();
        const current = latest.current;
        if (!current || !held.gesture) return;
        const { button, from, to } = held.gesture;
        const scale = scaleOf(current);
        const page = (p: Point) => desktopToPage(p, current.shot, scale);
        act(gestureAnswer(current.mode, button, page(from), page(to), current.shot, scale));
      }),
    [act],
  );

  const onDrawn = () => {
    drawn.current = true;
    void showAndFocus();
    const rect = held.current;
    held.current = null;
    if (rect) answer(rect);
  };

  useEffect(() => {
    let alive = true;
    captureApi.captureInfo(index).then(
      (answer) => {
        if (!alive) return;
        // Anything but a mode and a shot leaves nothing to answer on.
        if (Array.isArray(answer) && answer[1]) setData({ mode: answer[0], shot: answer[1] });
        else cancel();
      },
      () => {
        if (alive) cancel();
      },
    );
    return () => {
      alive = false;
    };
  }, [index]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        cancel();
      } else if (e.key === "Enter" && latest.current) {
        e.preventDefault();
        answer(wholePicture(latest.current.shot));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [answer]);

  if (!data) return null;
  const { mode, shot } = data;
  const scale = scaleOf(data);
  const picture = assetUrl(shot.image);

  if (mode === "color") {
    return (
      <ColorPickerOverlay
        picture={picture}
        pointer={pointer}
        onMove={setPointer}
        onReady={onDrawn}
        onFailed={cancel}
        onPick={(p, button) => act(gestureAnswer(mode, button, p, p, shot, scale))}
      />
    );
  }

  const hoveredAt = (p: Point) => windowAt(shot.windows, { x: p.x * scale, y: p.y * scale }, shot.width, shot.height);
  const hovered = anchor ? null : hoveredAt(pointer);
  const drag = anchor ? rectBetween(anchor, pointer) : null;
  const at = (e: PointerEvent) => ({ x: e.clientX, y: e.clientY });

  const onDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button === 2) {
      cancel();
      return;
    }
    if (reading) return;
    // Held so a drag that leaves the window still ends here, clamped to the picture.
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setPointer(at(e));
    setAnchor(at(e));
  };

  const onUp = (e: PointerEvent) => {
    if (!anchor) return;
    const released = at(e);
    setAnchor(null);
    setPointer(released);
    act(gestureAnswer(mode, 0, anchor, released, shot, scale));
  };

  let shown = <Dimmed />;
  if (reading) {
    shown = <Highlight box={reading.box} size={reading.size} />;
  } else if (drag && !isClickSized(drag)) {
    shown = <Highlight box={drag} size={toShotPixels(drag, scale, shot.width, shot.height)} />;
  } else if (hovered) {
    shown = <Highlight box={toPagePixels(hovered, scale)} size={hovered} />;
  }

  return (
    <OverlayFrame
      picture={picture}
      mode={mode}
      testId="capture-overlay"
      reading={reading !== null}
      onReady={onDrawn}
      onFailed={cancel}
      onPointerDown={onDown}
      onPointerMove={(e) => setPointer(at(e))}
      onPointerUp={onUp}
    >
      {shown}
    </OverlayFrame>
  );
}
