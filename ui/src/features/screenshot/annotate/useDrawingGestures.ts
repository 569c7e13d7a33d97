import { useRef, useState, type Dispatch, type PointerEvent, type RefObject } from "react";
import type { Point } from "../../../shared/rect.logic";
import { cropFromDrag, isWorthKeeping, nextStepNumber, toPicturePoint, type AnnotateHistory, type AnnotateShape, type AnnotateTool, type HistoryAction } from "./history.logic";
import { DRAWING_TOOLS } from "./tools";

/** A text box open on the picture: where its text goes in picture pixels, and where the box sits in the area. */
export interface TextDraft {
  at: Point;
  left: number;
  top: number;
}

export interface Pen {
  tool: AnnotateTool;
  color: string;
  width: number;
}

// Shape ids are unique across every editor the page opens.
let lastShapeId = 0;
const newShapeId = () => ++lastShapeId;

/**
 * What the pointer does on the picture with the chosen tool: the shape being
 * dragged out, the crop being dragged, the open text box, and the handlers
 * that turn them into history.
 */
export function useDrawingGestures(
  pen: Pen,
  ready: boolean,
  history: AnnotateHistory,
  dispatch: Dispatch<HistoryAction>,
  area: RefObject<HTMLDivElement | null>,
) {
  const [drawing, setDrawing] = useState<AnnotateShape | null>(null);
  const [cropDrag, setCropDrag] = useState<{ a: Point; b: Point } | null>(null);
  const [draft, setDraft] = useState<TextDraft | null>(null);
  const { tool, color, width } = pen;

  const pointOf = (e: PointerEvent<HTMLCanvasElement>): Point => {
    const shown = e.currentTarget.getBoundingClientRect();
    return toPicturePoint({ x: e.clientX, y: e.clientY }, shown, e.currentTarget);
  };

  // The open box, apart from drawing state: a box removed by Enter or Escape
  // may still report losing the focus, which must not commit it again.
  const openDraft = useRef<TextDraft | null>(null);
  const openText = (text: TextDraft) => {
    openDraft.current = text;
    setDraft(text);
  };
  const closeText = () => {
    openDraft.current = null;
    setDraft(null);
  };
  const commitText = (value: string) => {
    const text = openDraft.current;
    closeText();
    if (!text || value.trim() === "") return;
    dispatch({ type: "push", shape: { id: newShapeId(), tool: "text", color, width, points: [text.at], text: value } });
  };

  const onDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!ready || e.button !== 0) return;
    const p = pointOf(e);
    const gesture = DRAWING_TOOLS[tool].gesture;
    if (gesture === "type") {
      // The box opens on the next frame's focus; keep this press from blurring it at once.
      e.preventDefault();
      const box = area.current!.getBoundingClientRect();
      openText({ at: p, left: e.clientX - box.left + area.current!.scrollLeft, top: e.clientY - box.top + area.current!.scrollTop });
      return;
    }
    e.currentTarget.setPointerCapture?.(e.pointerId);
    switch (gesture) {
      case "crop":
        setCropDrag({ a: p, b: p });
        break;
      case "place":
        dispatch({ type: "push", shape: { id: newShapeId(), tool, color, width, points: [p], n: nextStepNumber(history.present) } });
        break;
      case "drag":
      case "freehand":
        setDrawing({ id: newShapeId(), tool, color, width, points: [p, p] });
        break;
    }
  };

  const onMove = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!cropDrag && !drawing) return;
    const p = pointOf(e);
    if (cropDrag) setCropDrag({ a: cropDrag.a, b: p });
    if (drawing) {
      const freehand = DRAWING_TOOLS[drawing.tool].gesture === "freehand";
      setDrawing({ ...drawing, points: freehand ? [...drawing.points, p] : [drawing.points[0]!, p] });
    }
  };

  const onUp = () => {
    if (cropDrag) {
      dispatch({ type: "crop", crop: cropFromDrag(cropDrag.a, cropDrag.b) });
      setCropDrag(null);
    }
    if (drawing) {
      if (isWorthKeeping(drawing)) dispatch({ type: "push", shape: drawing });
      setDrawing(null);
    }
  };

  return { drawing, cropDrag, draft, onDown, onMove, onUp, commitText, closeText };
}
