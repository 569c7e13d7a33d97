import { describe, expect, it } from "vitest";
import {
  canStartRecording,
  changeSetup,
  INITIAL_SETUP_CHOICES,
  monitorsAnswer,
  recordOptions,
  recordSource,
  setupChange,
  sourcesAnswer,
  type SetupChange,
  type SetupChoices,
} from "./setup.logic";

const monitors = [
  { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
  { position: { x: 1920, y: 0 }, size: { width: 2560, height: 1440 } },
];

const choices: SetupChoices = {
  kind: "screen",
  monitors,
  monitorIndex: 1,
  area: null,
  windowTitle: "",
  fps: 30,
  cursor: true,
  ring: true,
  systemAudio: true,
  mic: null,
  camera: null,
};

describe("recordSource", () => {
  it.each([
    ["the chosen monitor", {}, { kind: "screen", x: 1920, y: 0, width: 2560, height: 1440 }],
    ["none while no monitor is known", { monitors: [] }, null],
    ["no area picked yet", { kind: "region" }, null],
    [
      "the picked area",
      { kind: "region", area: { x: 5, y: 6, width: 300, height: 200 } },
      { kind: "region", x: 5, y: 6, width: 300, height: 200 },
    ],
    ["no window chosen", { kind: "window" }, null],
    ["the chosen window", { kind: "window", windowTitle: "Notes" }, { kind: "window", title: "Notes" }],
  ] as [string, Partial<SetupChoices>, unknown][])("%s", (_what, change, expected) => {
    expect(recordSource({ ...choices, ...change })).toEqual(expected);
  });
});

describe("recordOptions", () => {
  it.each([
    ["ring with the pointer", true, true, true],
    ["no ring without the pointer, even when chosen", false, true, false],
    ["no ring when not chosen", true, false, false],
  ])("%s", (_what, cursor, ring, sent) => {
    const source = recordSource(choices)!;
    expect(recordOptions(source, { ...choices, cursor, ring, mic: "Mic", camera: null })).toEqual({
      source,
      fps: 30,
      cursor,
      cursorRing: sent,
      mic: "Mic",
      systemAudio: true,
      camera: null,
    });
  });
});

describe("changeSetup", () => {
  it.each<[string, SetupChange]>([
    ["the monitors listed", setupChange("monitors", monitors)],
    ["the source kind", setupChange("kind", "window")],
    ["the monitor", setupChange("monitorIndex", 1)],
    ["the picked area", setupChange("area", { x: 5, y: 6, width: 300, height: 200 })],
    ["the window", setupChange("windowTitle", "Notes")],
    ["the frame rate", setupChange("fps", 60)],
    ["the pointer", setupChange("cursor", false)],
    ["the ring, even without the pointer", setupChange("ring", true)],
    ["the system sound", setupChange("systemAudio", false)],
    ["the microphone", setupChange("mic", "Mic")],
    ["the camera", setupChange("camera", "Webcam")],
  ])("sets %s and nothing else", (_what, change) => {
    const changed = changeSetup(INITIAL_SETUP_CHOICES, change);
    expect(changed).toEqual({ ...INITIAL_SETUP_CHOICES, [change.field]: change.value });
    expect(INITIAL_SETUP_CHOICES[change.field]).not.toEqual(change.value);
  });

  it("keeps the same choices when a field is set to what it holds", () => {
    expect(changeSetup(choices, setupChange("fps", 30))).toBe(choices);
    expect(changeSetup(choices, setupChange("monitors", monitors))).toBe(choices);
  });
});

describe("canStartRecording", () => {
  const source = { kind: "window", title: "a" } as const;
  it.each([
    [source, "/out", true, true],
    [null, "/out", true, false],
    [source, null, true, false],
    [source, "/out", false, false],
  ] as const)("%j %j %j gives %j", (s, dir, arrived, expected) => {
    expect(canStartRecording(s, dir, arrived)).toBe(expected);
  });
});

describe("answers", () => {
  it("keeps only well-formed monitors", () => {
    expect(monitorsAnswer([monitors[0], { name: "x" }, null])).toEqual([monitors[0]]);
    expect(monitorsAnswer(null)).toEqual([]);
  });

  it("fills missing source lists", () => {
    expect(sourcesAnswer({ supported: false, reason: null })).toEqual({
      supported: false,
      reason: null,
      microphones: [],
      windows: [],
      cameras: [],
    });
  });
});
