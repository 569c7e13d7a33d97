import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { captureApi } from "../../../bridge/api/capture";
import { shell } from "../../../bridge/api/shell";
import { friendlyError } from "../../../bridge/errors.logic";
import { Button, ErrorLine } from "../../../components/controls";
import { rectBetween } from "../../../shared/rect.logic";
import { textFor } from "../../../texts/texts.logic";
import { baseName, outputNameNote } from "../../../tool/toolPage.logic";
import { AnnotateToolbar } from "./AnnotateToolbar";
import { croppedPngBase64, drawAnnotation, drawCropOverlay, renderAnnotations } from "./drawing";
import { ANNOTATE_COLORS } from "./history.logic";
import { useAnnotateHistory, useEditorKeys } from "./useAnnotateHistory";
import { useDrawingGestures, type Pen } from "./useDrawingGestures";

/** The picture at `path`, once read, with the bundled font its text labels need. */
function usePicture(path: string): [HTMLImageElement | null, string | null, (failure: string) => void] {
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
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
  return [picture, failure, setFailure];
}

/** Draws on a copy of a picture and saves the result as a new PNG beside it. */
export function AnnotateEditor({ path, onClose }: { path: string; onClose: () => void }) {
  const [picture, failure, setFailure] = usePicture(path);
  const [history, dispatch] = useAnnotateHistory();
  const [pen, setPen] = useState<Pen>({ tool: "arrow", color: ANNOTATE_COLORS[0], width: 4 });
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const { drawing, cropDrag, draft, onDown, onMove, onUp, commitText, closeText } = useDrawingGestures(pen, picture !== null, history, dispatch, area);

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
  }, [draw, history.crop, path, picture, setFailure]);

  useEditorKeys(dispatch, () => void save());

  const onDraftKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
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

      <AnnotateToolbar pen={pen} onPen={setPen} history={history} dispatch={dispatch} />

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
            style={{ left: draft.left, top: draft.top, color: pen.color }}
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
          <Button variant="outline" onClick={() => dispatch({ type: "crop", crop: null })}>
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
