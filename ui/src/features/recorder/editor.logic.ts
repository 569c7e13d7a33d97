// The recording editor's part list. Parts are kept in time order, never overlap,
// and a deleted part leaves a gap that neither playback nor the export contains.
import type { QualityLevel } from "../../shared/media/mediaOptions";

export interface EditPart {
  id: number;
  start: number;
  end: number;
  speed: number;
  muted: boolean;
}

/** One stretch of the source as the export job reads it. */
export interface Segment {
  start: number;
  end: number;
  speed: number;
  muted: boolean;
}

export interface TitleCard {
  text: string;
  seconds: number;
}

export interface ExportOptions {
  segments: Segment[];
  quality: QualityLevel;
  intro?: TitleCard;
  outro?: TitleCard;
}

export const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;

/** A split closer than this to either end of a part would make a sliver no one can select. */
export const SPLIT_MARGIN = 0.1;

const CARD_MAX_LINES = 4;
export const CARD_DEFAULT_SECONDS = 3;
const CARD_MIN_SECONDS = 1;
const CARD_MAX_SECONDS = 10;

// Ids only need to be unique within the page.
let lastId = 0;

export function newPart(start: number, end: number, speed = 1, muted = false): EditPart {
  lastId += 1;
  return { id: lastId, start, end, speed, muted };
}

export function partAt(parts: readonly EditPart[], t: number): EditPart | undefined {
  return parts.find((p) => p.start <= t && t < p.end);
}

/** The list with the part under `t` cut in two there; unchanged when `t` is too near its ends. */
export function splitAt(parts: readonly EditPart[], t: number): readonly EditPart[] {
  const p = partAt(parts, t);
  // A little slack so that a playhead set to exactly the margin still splits despite float error.
  const epsilon = 1e-9;
  if (!p || t - p.start < SPLIT_MARGIN - epsilon || p.end - t < SPLIT_MARGIN - epsilon) return parts;
  return parts.flatMap((q) => (q === p ? [newPart(p.start, t, p.speed, p.muted), newPart(t, p.end, p.speed, p.muted)] : [q]));
}

export function removePart(parts: readonly EditPart[], id: number): readonly EditPart[] {
  return parts.filter((p) => p.id !== id);
}

export function updatePart(
  parts: readonly EditPart[],
  id: number,
  changes: Partial<Pick<EditPart, "speed" | "muted">>,
): readonly EditPart[] {
  return parts.map((p) => (p.id === id ? { ...p, ...changes } : p));
}

/** The export's opening and closing cards, as the export job is sent them. */
export interface TitleCards {
  intro?: TitleCard;
  outro?: TitleCard;
}

/** Seconds the export lasts: each part at its speed, and the title cards it is sent. */
export function exportedLength(parts: readonly EditPart[], cards: TitleCards = {}): number {
  const cardsLength = (cards.intro?.seconds ?? 0) + (cards.outro?.seconds ?? 0);
  return parts.reduce((sum, p) => sum + (p.end - p.start) / p.speed, cardsLength);
}

/** Where playback at `t` should be: `t` inside a part, else the next part's start, else nowhere. */
export function playbackTarget(parts: readonly EditPart[], t: number): number | null {
  if (partAt(parts, t)) return t;
  const later = parts.filter((p) => p.start > t).map((p) => p.start);
  return later.length > 0 ? Math.min(...later) : null;
}

export function toSegments(parts: readonly EditPart[]): Segment[] {
  return [...parts]
    .sort((a, b) => a.start - b.start)
    .map(({ start, end, speed, muted }) => ({ start, end, speed, muted }));
}

/** What the export job is queued with: the parts in time order, the quality and the title cards. */
export function exportOptions(parts: readonly EditPart[], quality: QualityLevel, cards: TitleCards): ExportOptions {
  return { segments: toSegments(parts), quality, ...cards };
}

function card(text: string, seconds: number): TitleCard | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  return { text: trimmed.split(/\r?\n/).slice(0, CARD_MAX_LINES).join("\n"), seconds };
}

/** The export's opening and closing cards; a blank text gives none. */
export function titleCards(opening: string, closing: string, seconds: number): TitleCards {
  const intro = card(opening, seconds);
  const outro = card(closing, seconds);
  return { ...(intro && { intro }), ...(outro && { outro }) };
}

/** The card length from what the user typed: not a number or zero gives 3, then held to 1..10. */
export function cardSeconds(typed: string): number {
  const value = Number(typed);
  const seconds = Number.isNaN(value) || value === 0 || typed.trim() === "" ? CARD_DEFAULT_SECONDS : value;
  return Math.min(CARD_MAX_SECONDS, Math.max(CARD_MIN_SECONDS, seconds));
}

/** The playhead after a click on a part: kept where it is when inside, else moved to the nearest inside point. */
export function playheadInPart(part: EditPart, playhead: number): number {
  return Math.max(part.start, Math.min(playhead, part.end - 0.01));
}

/** The span of the timeline box on the screen, in pixels. */
export interface BoxSpan {
  left: number;
  width: number;
}

/** The time under a click at `x` on the timeline box, held to 0..duration; none on a box that is not laid out. */
export function timeAtClick(x: number, box: BoxSpan, duration: number): number | null {
  if (box.width <= 0) return null;
  return Math.min(duration, Math.max(0, ((x - box.left) / box.width) * duration));
}

export interface WaveBar {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const WAVE_WIDTH = 1200;
export const WAVE_HEIGHT = 48;

/** The waveform's bars on a WAVE_WIDTH by WAVE_HEIGHT surface, centred vertically. */
export function waveBars(peaks: readonly number[]): WaveBar[] {
  const w = WAVE_WIDTH / peaks.length;
  return peaks.map((peak, i) => {
    const h = Math.max(1, peak * WAVE_HEIGHT);
    return { x: i * w, y: (WAVE_HEIGHT - h) / 2, width: Math.max(1, w - 0.5), height: h };
  });
}

