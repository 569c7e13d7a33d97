/** A named place on a page, in shares of its width and height from the top-left corner. */
export interface PageSpot {
  readonly id: string;
  readonly x: number;
  readonly y: number;
}

/** The spot that stands exactly at (x, y); undefined when none does. */
export function spotAt(spots: readonly PageSpot[], x: number, y: number): string | undefined {
  return spots.find((s) => s.x === x && s.y === y)?.id;
}
