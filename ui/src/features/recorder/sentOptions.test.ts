import { describe, expect, it } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import { exportOptions, newPart, titleCards } from "./editor.logic";
import { canStartRecording, INITIAL_SETUP_CHOICES, recordOptions, recordSource, type SetupChoices } from "./setup.logic";

const monitors = [
  { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
  { position: { x: 1920, y: 0 }, size: { width: 2560, height: 1440 } },
];
const setup: SetupChoices = { ...INITIAL_SETUP_CHOICES, monitors };

// The set-up's choices as the user left them; recorder_start is sent the options made of them.
const CHOICES: Record<string, SetupChoices> = {
  "the first screen as it opens": setup,
  "the second screen at 60 frames, with a ring, a microphone and a camera": {
    ...setup,
    monitorIndex: 1,
    fps: 60,
    ring: true,
    mic: "Built-in Microphone",
    camera: "HD Webcam",
  },
  "a picked area without the pointer, the ring asked for": {
    ...setup,
    kind: "region",
    area: { x: 100, y: 50, width: 800, height: 600 },
    cursor: false,
    ring: true,
    systemAudio: false,
  },
  "a window": { ...setup, kind: "window", windowTitle: "Notes — Editor" },
};

describe("recording options as sent", () => {
  const sent = (choices: SetupChoices) => recordOptions(recordSource(choices)!, choices);
  sentOptionsMatchFile("recording", Object.fromEntries(Object.entries(CHOICES).map(([name, choices]) => [name, sent(choices)])));

  it.each(Object.keys(CHOICES))("%s can be started", (name) => {
    expect(canStartRecording(recordSource(CHOICES[name]!), "/home/user/Videos", true)).toBe(true);
  });
});

describe("export options as sent", () => {
  const parts = [newPart(12, 30.5, 2, true), newPart(0, 10)];
  sentOptionsMatchFile("recorder", {
    "the parts in time order": exportOptions(parts, "medium", titleCards("", "", 3)),
    "with an opening and a closing card": exportOptions(parts, "high", titleCards("My talk\nPart one", "Thanks", 4)),
    "one part, a closing card only": exportOptions([newPart(1, 2, 0.5)], "low", titleCards("  ", "The end", 1)),
  });
});
