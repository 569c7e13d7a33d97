import { describe, expect, it } from "vitest";
import { bridgeTexts } from "../../bridge/texts";
import { recorderFailure } from "./failure.logic";

const E = bridgeTexts.errors;
const kept = (folder: string) => `The recording could not be saved. Its recorded parts are kept in "${folder}".`;

describe("recorderFailure", () => {
  const beside = "/home/ann/Videos/Recording 2026-01-05 10-00-00 parts";
  const unsaved = "/home/ann/.local/share/com.ruvotools.docs/Unsaved recordings/Recording 2026-01-05 10-00-00 parts";
  it.each([
    [
      "a join the full disk stopped, the parts beside the output",
      `FFmpeg failed: No space left on device; the recorded parts are kept in "${beside}"`,
      { shown: E.diskFull, kept: kept(beside) },
    ],
    [
      "a full disk that took no parts either",
      `FFmpeg failed: av_interleaved_write_frame(): No space left on device; the recorded parts are kept in "${unsaved}" (not beside the output: There is not enough space in the output folder)`,
      { shown: E.diskFull, kept: kept(unsaved) },
    ],
    [
      "a read-only output folder",
      `FFmpeg failed: Read-only file system; the recorded parts are kept in "${unsaved}" (not beside the output: Read-only file system (os error 30))`,
      { shown: E.generic, kept: kept(unsaved) },
    ],
    [
      "a folder name with quotes and the reason's own quotes",
      `the joined recording is incomplete (3.0 of 9.0 seconds); the recorded parts are kept in "/tmp/Ann's "best" parts" (not beside the output: the copy of "/tmp/x/seg001.mkv" is incomplete (10 of 20 bytes))`,
      { shown: "the joined recording is incomplete (3.0 of 9.0 seconds)", kept: kept(`/tmp/Ann's "best" parts`) },
    ],
  ])("%s: the reason, the folder and the whole text under Details", (_, failure, expected) => {
    expect(recorderFailure(failure)).toEqual({ ...expected, details: failure });
  });

  it.each([
    ["a reason shown as it is has no Details", "nothing is being recorded", { shown: "nothing is being recorded", kept: null, details: null }],
    [
      "a reason reworded as a known failure keeps its words",
      "No space left on device (os error 28)",
      { shown: E.diskFull, kept: null, details: null },
    ],
    [
      "a program's own report goes under Details",
      'FFmpeg failed: [aac @ 0x5611] Unsupported channel layout "1 channels (FL)"',
      { shown: E.generic, kept: null, details: 'FFmpeg failed: [aac @ 0x5611] Unsupported channel layout "1 channels (FL)"' },
    ],
  ])("%s", (_, failure, expected) => {
    expect(recorderFailure(failure)).toEqual(expected);
  });
});
