import type { PageEdit } from "./pdfOptions.logic";

// The page editor's working list: one entry per page of the file, in the
// order the pages will have.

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
