import { moveItem } from "../../tool/toolPage.logic";

// The page editor's working list: one entry per page of the file, in the
// order the pages will have.

/** A kept page, as the pages operation takes it. */
export interface PageEdit {
  page: number;
  rotate: number;
}

export interface PageEntry {
  page: number; // 1-based number in the file
  rotate: number; // 0, 90, 180 or 270
  deleted: boolean;
}

export function initialEntries(pageCount: number): PageEntry[] {
  return Array.from({ length: pageCount }, (_, i) => ({ page: i + 1, rotate: 0, deleted: false }));
}

/** The kept pages in list order, as the pages operation takes them. */
export function pageEditsOf(entries: readonly PageEntry[]): PageEdit[] {
  return entries.filter((e) => !e.deleted).map(({ page, rotate }) => ({ page, rotate }));
}

/** Turns by a quarter (−90 or +90); a deleted page stays as it is. */
export function turned(entry: PageEntry, by: -90 | 90): PageEntry {
  if (entry.deleted) return entry;
  return { ...entry, rotate: (((entry.rotate + by) % 360) + 360) % 360 };
}

export function toggledDeleted(entry: PageEntry): PageEntry {
  return { ...entry, deleted: !entry.deleted };
}

export function keptCount(entries: readonly PageEntry[]): number {
  return entries.filter((e) => !e.deleted).length;
}

// Dragging a card to another place. A press on a card becomes a drag only once the
// pointer has moved a few pixels, so a plain click stays a click; from then on the
// card takes the place of whichever card the pointer is over, and the others close up
// around it. A cancelled drag puts the order back as it was at the press.

export const DRAG_START_DISTANCE = 5;

export interface CardDrag {
  startX: number;
  startY: number;
  index: number; // the dragged card's place now
  moving: boolean;
  before: readonly PageEntry[];
}

export interface CardBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function pressCard(entries: readonly PageEntry[], index: number, x: number, y: number): CardDrag {
  return { startX: x, startY: y, index, moving: false, before: entries };
}

/** The place of the card under the point, or null between cards and outside them. */
export function cardAt(boxes: readonly CardBox[], x: number, y: number): number | null {
  const found = boxes.findIndex((b) => x >= b.left && x < b.right && y >= b.top && y < b.bottom);
  return found < 0 ? null : found;
}

/** One move of the pointer to (x, y), over the card at `over` (null: over none). */
export function dragStep(
  drag: CardDrag,
  entries: readonly PageEntry[],
  x: number,
  y: number,
  over: number | null,
): { drag: CardDrag; entries: readonly PageEntry[] } {
  const moving = drag.moving || Math.hypot(x - drag.startX, y - drag.startY) >= DRAG_START_DISTANCE;
  if (!moving || over === null || over === drag.index || over < 0 || over >= entries.length) {
    return { drag: moving === drag.moving ? drag : { ...drag, moving }, entries };
  }
  return { drag: { ...drag, moving, index: over }, entries: moveItem(entries, drag.index, over) };
}

// A dragged card held near the top or bottom edge of the scrolling area scrolls it,
// so every place in a long PDF can be reached by dragging. The nearer the edge (or
// beyond it), the faster.

export const EDGE_BAND = 64;
export const EDGE_MAX_STEP = 24;

/** Pixels to scroll in one frame with the pointer at y in an area from top to bottom: below 0 up, above 0 down. */
export function edgeScrollStep(y: number, top: number, bottom: number): number {
  const band = Math.min(EDGE_BAND, (bottom - top) / 2);
  if (band <= 0) return 0;
  const speed = (depth: number) => Math.ceil((EDGE_MAX_STEP * Math.min(band, depth)) / band);
  if (y < top + band) return -speed(top + band - y);
  if (y > bottom - band) return speed(y - (bottom - band));
  return 0;
}
