// What the recorder set-up sends to the native side, from the user's choices.
import type { RecordArea, RecordOptions, RecordSource } from "../../bridge/api/recorder";

export type { RecordArea, RecordSource };

export type SourceKind = "screen" | "region" | "window";
export const SOURCE_KINDS: readonly SourceKind[] = ["screen", "region", "window"];
export const FRAME_RATES = [30, 60] as const;

/** A monitor as the shell lists it, in physical pixels. */
export interface Monitor {
  position: { x: number; y: number };
  size: { width: number; height: number };
}

export interface SetupChoices {
  kind: SourceKind;
  monitors: readonly Monitor[];
  monitorIndex: number;
  area: RecordArea | null;
  windowTitle: string;
  fps: number;
  cursor: boolean;
  ring: boolean;
  systemAudio: boolean;
  mic: string | null;
  camera: string | null;
}

export const INITIAL_SETUP_CHOICES: SetupChoices = {
  kind: "screen",
  monitors: [],
  monitorIndex: 0,
  area: null,
  windowTitle: "",
  fps: 30,
  cursor: true,
  ring: false,
  systemAudio: true,
  mic: null,
  camera: null,
};

/** One choice made: the field of the choices and its new value. */
export type SetupChange = { [F in keyof SetupChoices]: { field: F; value: SetupChoices[F] } }[keyof SetupChoices];

export const setupChange = <F extends keyof SetupChoices>(field: F, value: SetupChoices[F]) => ({ field, value }) as SetupChange;

/** The choices with one changed; the very same object when the field already held the value, so nothing redraws. */
export function changeSetup(choices: SetupChoices, change: SetupChange): SetupChoices {
  if (Object.is(choices[change.field], change.value)) return choices;
  return { ...choices, [change.field]: change.value };
}

/** The source to record, or null while the choice is not complete. */
export function recordSource(c: Pick<SetupChoices, "kind" | "monitors" | "monitorIndex" | "area" | "windowTitle">): RecordSource | null {
  switch (c.kind) {
    case "screen": {
      const monitor = c.monitors[c.monitorIndex] ?? c.monitors[0];
      if (!monitor) return null;
      return { kind: "screen", x: monitor.position.x, y: monitor.position.y, width: monitor.size.width, height: monitor.size.height };
    }
    case "region":
      return c.area ? { kind: "region", ...c.area } : null;
    case "window":
      return c.windowTitle !== "" ? { kind: "window", title: c.windowTitle } : null;
  }
}

/** The recording options; the ring is never asked for without the pointer. */
export function recordOptions(source: RecordSource, c: SetupChoices): RecordOptions {
  return {
    source,
    fps: c.fps,
    cursor: c.cursor,
    cursorRing: c.ring && c.cursor,
    mic: c.mic,
    systemAudio: c.systemAudio,
    camera: c.camera,
  };
}

/** Recording can start once the source is complete, the folder known and the sources answered. */
export function canStartRecording(source: RecordSource | null, outputDir: string | null, sourcesArrived: boolean): boolean {
  return source !== null && outputDir !== null && sourcesArrived;
}

/** The monitor list's entry after its "Screen {n}" text: " (1920×1080)". */
export function monitorSize(monitor: Monitor): string {
  return ` (${monitor.size.width}×${monitor.size.height})`;
}

/** Monitors as the shell answers them; anything malformed is left out. */
export function monitorsAnswer(answer: unknown): Monitor[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (m): m is Monitor =>
      typeof m === "object" &&
      m !== null &&
      typeof m.position?.x === "number" &&
      typeof m.position?.y === "number" &&
      typeof m.size?.width === "number" &&
      typeof m.size?.height === "number",
  );
}

export interface RecorderSources {
  supported: boolean;
  reason: string | null;
  microphones: string[];
  windows: string[];
  cameras: string[];
}

/** The recorder_sources answer with every list present. */
export function sourcesAnswer(answer: unknown): RecorderSources {
  const a = (answer ?? {}) as Partial<Record<keyof RecorderSources, unknown>>;
  const names = (v: unknown) => (Array.isArray(v) ? v.filter((n): n is string => typeof n === "string") : []);
  return {
    supported: a.supported !== false,
    reason: typeof a.reason === "string" ? a.reason : null,
    microphones: names(a.microphones),
    windows: names(a.windows),
    cameras: names(a.cameras),
  };
}
