import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { formatClock } from "../../tool/clock.logic";

/**
 * The editor's playback position, kept apart from the editor's state: the video moves it
 * several times a second, and only what shows it (the playhead, its clock, the timeline's
 * value) draws again, not the editor, its thumbnails or its parts. Actions read it when
 * they happen.
 */
export type Playhead = StoreApi<{ time: number }>;

export function createPlayhead(): Playhead {
  return createStore(() => ({ time: 0 }));
}

/** The position, drawing again whenever it moves. */
export function usePlayheadTime(playhead: Playhead): number {
  return useStore(playhead, (s) => s.time);
}

/** The position as a clock, drawing again only when the clock's text changes. */
export function usePlayheadClock(playhead: Playhead): string {
  return useStore(playhead, (s) => formatClock(s.time));
}
