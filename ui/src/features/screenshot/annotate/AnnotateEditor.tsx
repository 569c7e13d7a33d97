import { ArrowUpRight, Circle, Crop, EyeOff, Hash, Highlighter, Minus, Pencil, Redo2, Square, Type, Undo2, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent } from "react";
import { captureApi } from "../../../bridge/api/capture";
import { shell } from "../../../bridge/api/shell";
import { friendlyError } from "../../../bridge/errors.logic";
import { Button, ErrorLine } from "../../../components/controls";
import { cn } from "../../../components/cn";
import { textFor } from "../../../texts/texts.logic";
import { baseName, outputNameNote } from "../../../tool/toolPage.logic";
import { rectBetween, type Point } from "../../../shared/rect.logic";
import { croppedPngBase64, drawAnnotation, drawCropOverlay, renderAnnotations } from "./drawing";
import {
  ANNOTATE_COLORS,
  ANNOTATE_TOOLS,
  ANNOTATE_WIDTHS,
  cropFromDrag,
  emptyHistory,
  isWorthKeeping,
  nextStepNumber,
  pushShape,
  redo,
  setCrop,
  toPicturePoint,
  undo,
  type AnnotateHistory,
  type AnnotateShape,
  type AnnotateTool,
} from "./history.logic";

const TOOL_ICONS: Record<AnnotateTool, LucideIcon> = {
  arrow: ArrowUpRight,
  rect: Square,
  ellipse: Circle,
  line: Minus,
  pen: Pencil,
  highlight: Highlighter,
  text: Type,
  step: Hash,
  blur: EyeOff,
  crop: Crop,
};

// Shape ids are unique across every editor the page opens.
let lastShapeId = 0;
const newShapeId = () => ++lastShapeId;

interface TextDraft {
  at: Point;
  left: number;
  top: number;
}

/** Draws on a copy of a picture and saves the result as a new PNG beside it. */
export function AnnotateEditor({ path, onClose }: { path: string; onClose: () => void }) {
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [history, setHistory] = useState<AnnotateHistory>(emptyHistory);
  const [tool, setTool] = useState<AnnotateTool>("arrow");
  const [color, setColor] = useState<string>(ANNOTATE_COLORS[0]);
  const [width, setWidth] = useState<number>(4);
  const [drawing, setDrawing] = useState<AnnotateShape | null>(null);
  const [cropDrag, setCropDrag] = useState<{ a: Point; b: Point } | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [draft, setDraft] = useState<TextDraft | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let alive = true;
    // Text labels draw Ethiopic letters with the bundled font, which the page
    // only fetches once asked; the surface cannot wait for it later.
    const ethiopic = document.fonts?.load('600 16px "Abyssinica SIL"', "አ").catch(() => []);
    Promise.all([captureApi.imageDataUrl(path), ethiopic]).then(
      ([url]) => {
        const img = new Image();
        img.onload = () => alive && setPicture(img);
        img.onerror = () => alive && setFailure(friendlyError("the picture could not be read"));
        img.src = url;
      },
      (error: unknown) => alive && setFailure(friendlyError(error)),
    );
    return () => {
      alive = false;
    };
  }, [path]);

  const draw = useCallback(
    (withOverlays: boolean) => {
      const ctx = canvas.current?.getContext("2d");
      if (!ctx || !picture) return;
      if (ctx.canvas.width !== picture.naturalWidth) ctx.canvas.width = picture.naturalWidth;
      if (ctx.canvas.height !== picture.naturalHeight) ctx.canvas.height = picture.naturalHeight;
      renderAnnotations(ctx, picture, history.present);
      if (!withOverlays) return;
      if (drawing) drawAnnotation(ctx, drawing);
      const crop = cropDrag ? rectBetween(cropDrag.a, cropDrag.b) : history.crop;
      if (crop) drawCropOverlay(ctx, crop);
    },
    [picture, history, drawing, cropDrag],
  );

  useEffect(() => draw(true), [draw]);

  const save = useCallback(async () => {
    const surface = canvas.current;
    if (!surface || !picture) return;
    draw(false);
    const png = croppedPngBase64(surface, history.crop);
    draw(true);
    try {
      setSavedPath(await captureApi.saveAnnotated(path, png));
    } catch (error) {
      setFailure(friendlyError(error));
    }
  }, [draw, history.crop, path, picture]);

  const latestSave = useRef(save);
  latestSave.current = save;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      const key = e.key;
      if (key === "z") {
        e.preventDefault();
        setHistory(undo);
      } else if (key === "y") {
        e.preventDefault();
        setHistory(redo);
      } else if (key === "s") {
        e.preventDefault();
        void latestSave.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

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
    const shape: AnnotateShape = { id: newShapeId(), tool: "text", color, width, points: [text.at], text: value };
    setHistory((h) => pushShape(h, shape));
  };

  const onDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!picture || e.button !== 0) return;
    const p = pointOf(e);
    if (tool === "text") {
      // The box opens on the next frame's focus; keep this press from blurring it at once.
      e.preventDefault();
      const box = area.current!.getBoundingClientRect();
      openText({ at: p, left: e.clientX - box.left + area.current!.scrollLeft, top: e.clientY - box.top + area.current!.scrollTop });
      return;
    }
    e.currentTarget.setPointerCapture?.(e.pointerId);
    if (tool === "crop") {
      setCropDrag({ a: p, b: p });
    } else if (tool === "step") {
      const n = nextStepNumber(history.present);
      setHistory((h) => pushShape(h, { id: newShapeId(), tool, color, width, points: [p], n }));
    } else {
      setDrawing({ id: newShapeId(), tool, color, width, points: [p, p] });
    }
  };

  const onMove = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!cropDrag && !drawing) return;
    const p = pointOf(e);
    if (cropDrag) setCropDrag({ a: cropDrag.a, b: p });
    if (drawing) {
      const pen = drawing.tool === "pen" || drawing.tool === "highlight";
      setDrawing({ ...drawing, points: pen ? [...drawing.points, p] : [drawing.points[0]!, p] });
    }
  };

  const onUp = () => {
    if (cropDrag) {
      const crop = cropFromDrag(cropDrag.a, cropDrag.b);
      setHistory((h) => setCrop(h, crop));
      setCropDrag(null);
    }
    if (drawing) {
      if (isWorthKeeping(drawing)) {
        const done = drawing;
        setHistory((h) => pushShape(h, done));
      }
      setDrawing(null);
    }
  };

  const onDraftKey = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      commitText(e.currentTarget.value);
    } else if (e.key === "Escape") {
      e.preventDefault();
      closeText();
    }
  };

  if (failure) {
    return (
      <ErrorLine testId="annotate-failure">{failure}</ErrorLine>
    );
  }

  const title = textFor("annotate.title");
  return (
    <section aria-label={title} className="space-y-3" data-testid="annotate">
      <header className="flex items-center gap-3">
        <h1 className="min-w-0 flex-1 truncate text-xl font-bold" title={path}>
          {title}: {baseName(path)}
        </h1>
        <Button variant="outline" onClick={onClose}>
          {textFor("annotate.close")}
        </Button>
      </header>

      <div role="toolbar" aria-label={textFor("annotate.tools")} className="flex flex-wrap items-center gap-1 rounded-lg border border-border p-1.5">
        {ANNOTATE_TOOLS.map((t) => {
          const Icon = TOOL_ICONS[t];
          const name = textFor(`annotate.toolNames.${t}`);
          return (
            <button
              key={t}
              type="button"
              title={name}
              aria-label={name}
              aria-pressed={tool === t}
              onClick={() => setTool(t)}
              className={cn("rounded-md p-1.5", tool === t ? "bg-primary text-primary-foreground" : "hover:bg-muted")}
            >
              <Icon className="size-4" aria-hidden />
            </button>
          );
        })}
        <Divider />
        {ANNOTATE_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={color === c}
            onClick={() => setColor(c)}
            className={cn("size-6 rounded-full border border-border", color === c && "ring-2 ring-primary ring-offset-1")}
            style={{ background: c }}
          />
        ))}
        <Divider />
        <select
          aria-label={textFor("annotate.width")}
          value={width}
          onChange={(e) => setWidth(Number(e.target.value))}
          className="rounded-md border border-border bg-background px-2 py-1 text-sm"
        >
          {ANNOTATE_WIDTHS.map((w, i) => (
            <option key={w} value={w}>
              {textFor(`annotate.widths.${i}`)}
            </option>
          ))}
        </select>
        <Divider />
        <Button variant="ghost" aria-label={textFor("annotate.undo")} title={textFor("annotate.undo")} disabled={history.past.length === 0} onClick={() => setHistory(undo)}>
          <Undo2 className="size-4" aria-hidden />
        </Button>
        <Button variant="ghost" aria-label={textFor("annotate.redo")} title={textFor("annotate.redo")} disabled={history.future.length === 0} onClick={() => setHistory(redo)}>
          <Redo2 className="size-4" aria-hidden />
        </Button>
      </div>

      <div ref={area} className="relative flex justify-center overflow-auto rounded-lg border border-border bg-muted p-2">
        {draft && (
          <textarea
            autoFocus
            aria-label={textFor("annotate.textPrompt")}
            placeholder={textFor("annotate.textPrompt")}
            defaultValue=""
            onKeyDown={onDraftKey}
            onBlur={(e) => commitText(e.currentTarget.value)}
            className="absolute z-10 min-w-48 rounded border-2 border-primary bg-white/95 p-1 text-sm font-semibold"
            style={{ left: draft.left, top: draft.top, color }}
          />
        )}
        <canvas
          ref={canvas}
          data-testid="annotate-canvas"
          className="max-w-full cursor-crosshair touch-none object-contain"
          style={{ maxHeight: "65vh" }}
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
        />
      </div>

      <footer className="flex flex-wrap items-center gap-3 text-sm">
        <Button disabled={!picture} onClick={() => void save()}>
          {textFor("annotate.save")}
        </Button>
        {history.crop && (
          <Button variant="outline" onClick={() => setHistory((h) => setCrop(h, null))}>
            {textFor("annotate.removeCrop")}
          </Button>
        )}
        <span className="text-muted-foreground">{outputNameNote(textFor("annotate.saveNote"), path)}</span>
        {savedPath && (
          <span role="status" className="flex items-center gap-2" data-testid="annotate-saved" data-path={savedPath}>
            {textFor("annotate.saved")}
            <Button variant="link" onClick={() => void shell.revealItem(savedPath).catch(() => {})}>
              {textFor("jobs.showInFolder")}
            </Button>
          </span>
        )}
      </footer>
    </section>
  );
}

function Divider() {
  return <span aria-hidden className="mx-1 h-6 w-px bg-border" />;
}
