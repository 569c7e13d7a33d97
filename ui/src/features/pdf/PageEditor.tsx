import { ArrowLeft, ArrowRight, RotateCcw, RotateCw, Trash2, Undo2 } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent } from "react";
import { pdfApi } from "../../bridge/api/pdf";
import { friendlyError } from "../../bridge/errors.logic";
import { Button } from "../../components/controls";
import { cn } from "../../components/cn";
import { screenScroller } from "../../components/screenScroll";
import { Note } from "../../components/formControls";
import { fillText, textFor } from "../../texts/texts.logic";
import { moveItem } from "../../tool/toolPage.logic";
import { useShellCall } from "../../tool/useShellCall";
import {
  cardAt,
  dragStep,
  edgeScrollStep,
  initialEntries,
  keptCount,
  pageEditsOf,
  pressCard,
  toggledDeleted,
  turned,
  type PageEdit,
  type PageEntry,
} from "./pageEditor.logic";
import type { TextKey } from "../../texts/catalogue";

const THUMB_WIDTH = 140;
const t = textFor;

/** Thumbnails of one PDF's pages to move (by drag or buttons), turn and delete; reports the kept pages on every change. */
export function PageEditor({ file, onChange }: { file: string; onChange: (pages: PageEdit[]) => void }) {
  const [thumbs, setThumbs] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [entries, setEntries] = useState<readonly PageEntry[]>([]);
  const latest = useRef(entries);
  latest.current = entries;
  const [dragged, setDragged] = useState<number | null>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);
  const grid = useRef<HTMLOListElement>(null);

  useShellCall(
    () => pdfApi.pdfThumbnails(file, THUMB_WIDTH),
    [file],
    (images) => {
      setThumbs(images);
      setEntries(initialEntries(images.length));
    },
    (failure) => setError(friendlyError(failure)),
  );

  const report = useRef(onChange);
  report.current = onChange;
  useEffect(() => {
    report.current(pageEditsOf(entries));
  }, [entries]);

  if (error !== null) return <p className="text-sm text-danger" data-testid="page-editor-error">{error}</p>;
  if (thumbs === null) return <Note>{t("pdf.loading")}</Note>;

  const update = (index: number, change: (e: PageEntry) => PageEntry) =>
    setEntries((list) => list.map((e, i) => (i === index ? change(e) : e)));
  const move = (from: number, to: number) => setEntries((list) => moveItem(list, from, to));

  // While a card is dragged the window follows the pointer, so the drag goes on over
  // the gaps and outside the grid, and near the edges of the screen's scrolling area;
  // the buttons on a card keep their clicks.
  const press = (index: number) => (e: PointerEvent<HTMLLIElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    e.preventDefault();
    stopDrag.current?.();
    const pointer = e.pointerId;
    let current = pressCard(latest.current, index, e.clientX, e.clientY);
    let at = { x: e.clientX, y: e.clientY };
    const dragTo = (x: number, y: number) => {
      at = { x, y };
      const boxes = Array.from(grid.current?.children ?? [], (card) => card.getBoundingClientRect());
      const step = dragStep(current, latest.current, x, y, cardAt(boxes, x, y));
      current = step.drag;
      if (current.moving) setDragged(current.index);
      if (step.entries !== latest.current) {
        latest.current = step.entries;
        setEntries(step.entries);
      }
    };
    const follow = (m: globalThis.PointerEvent) => {
      if (m.pointerId !== pointer) return;
      // A release the page never heard of (let go outside the window) ends the drag where it is.
      if (m.buttons === 0) return end(false);
      dragTo(m.clientX, m.clientY);
    };
    // A pointer held still near an edge sends no moves: each frame scrolls on its own,
    // and the cards that pass under the pointer take the dragged card's place.
    let frame = 0;
    const scrollAtEdge = () => {
      frame = requestAnimationFrame(scrollAtEdge);
      const area = screenScroller();
      if (!current.moving || area === null) return;
      const { top, bottom } = area.getBoundingClientRect();
      const before = area.scrollTop;
      area.scrollTop += edgeScrollStep(at.y, top, bottom);
      if (area.scrollTop !== before) dragTo(at.x, at.y);
    };
    frame = requestAnimationFrame(scrollAtEdge);
    const end = (cancelled: boolean) => {
      if (cancelled && current.moving) {
        latest.current = current.before;
        setEntries(current.before);
      }
      stop();
    };
    const up = (u: globalThis.PointerEvent) => u.pointerId === pointer && end(false);
    const cancel = (c: globalThis.PointerEvent) => c.pointerId === pointer && end(true);
    const escape = (k: KeyboardEvent) => k.key === "Escape" && end(true);
    const stop = () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("pointermove", follow);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      window.removeEventListener("keydown", escape);
      stopDrag.current = null;
      setDragged(null);
    };
    window.addEventListener("pointermove", follow);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
    window.addEventListener("keydown", escape);
    stopDrag.current = stop;
  };

  return (
    <div className="space-y-3" data-testid="page-editor">
      <div className="flex items-center justify-between text-sm">
        <span data-testid="kept-pages">{fillText(t("pdf.keptPages"), { kept: keptCount(entries), total: entries.length })}</span>
        <Button variant="link" onClick={() => setEntries(initialEntries(thumbs.length))}>
          {t("pdf.reset")}
        </Button>
      </div>
      <ol ref={grid} className="grid gap-3 [grid-template-columns:repeat(auto-fill,minmax(150px,1fr))]">
        {entries.map((entry, index) => {
          const label = fillText(t("pdf.page"), { n: entry.page });
          const named = (key: TextKey) => `${t(key)}: ${label}`;
          return (
            <li
              key={entry.page}
              className={cn(
                "flex cursor-grab select-none flex-col items-center gap-1 rounded-md border border-border p-2",
                entry.deleted && "opacity-40",
                dragged === index && "cursor-grabbing shadow-xl ring-2 ring-primary",
              )}
              data-testid="page-card"
              data-deleted={entry.deleted}
              onPointerDown={press(index)}
            >
              <div className="flex h-[140px] w-[140px] items-center justify-center overflow-hidden bg-muted">
                <img
                  src={thumbs[entry.page - 1]}
                  alt={label}
                  draggable={false}
                  className="max-h-full max-w-full transition-transform"
                  style={{ transform: `rotate(${entry.rotate}deg)` }}
                />
              </div>
              <span className="text-xs">{label}</span>
              <div className="flex gap-0.5">
                <Button variant="ghost" aria-label={named("pdf.moveLeft")} title={t("pdf.moveLeft")} disabled={index === 0} onClick={() => move(index, index - 1)}>
                  <ArrowLeft className="size-4" />
                </Button>
                <Button variant="ghost" aria-label={named("pdf.rotateLeft")} title={t("pdf.rotateLeft")} disabled={entry.deleted} onClick={() => update(index, (e) => turned(e, -90))}>
                  <RotateCcw className="size-4" />
                </Button>
                <Button variant="ghost" aria-label={named("pdf.rotateRight")} title={t("pdf.rotateRight")} disabled={entry.deleted} onClick={() => update(index, (e) => turned(e, 90))}>
                  <RotateCw className="size-4" />
                </Button>
                <Button
                  variant="ghost"
                  aria-label={named(entry.deleted ? "pdf.restore" : "pdf.remove")}
                  title={t(entry.deleted ? "pdf.restore" : "pdf.remove")}
                  onClick={() => update(index, toggledDeleted)}
                >
                  {entry.deleted ? <Undo2 className="size-4" /> : <Trash2 className="size-4" />}
                </Button>
                <Button
                  variant="ghost"
                  aria-label={named("pdf.moveRight")}
                  title={t("pdf.moveRight")}
                  disabled={index === entries.length - 1}
                  onClick={() => move(index, index + 1)}
                >
                  <ArrowRight className="size-4" />
                </Button>
              </div>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
