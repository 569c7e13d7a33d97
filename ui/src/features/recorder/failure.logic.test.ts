import { describe, expect, it } from "vitest";
import { bridgeTexts } from "../../bridge/texts";
import { recorderFailure } from "./failure.logic";

const E = bridgeTexts.errors;
const kept = (folder: string) => `The recording could not be saved. Its recorded parts are kept in "${folder}".`;

describe("recorderFailure", () => {
  const beside = "/home/ann/Videos/Recording 2026-01-05 10-00-00 parts";
  const unsaved = "/home/ann/.local/share/com.ruvotools.docs/Unsaved recordings/Recording 2026-01-05 10-00-00 parts";
  const whole = (reason: string, folder: string, why = "") =>
    `${reason}; the recorded parts are kept in "${folder}"${why === "" ? "" : ` (not beside the output: ${why})`}`;
  it.each([
    [
      "a join the full disk stopped, the parts beside the output",
      "There is not enough space in the output folder",
      beside,
      "",
      E.diskFull,
    ],
    [
      "an output folder deleted while recording: said as it is, not as a file to add again",
      "The output folder no longer exists",
      unsaved,
      "No such file or directory (os error 2)",
      "The output folder no longer exists",
    ],
    [
      "a read-only output folder",
      "The output folder's disk is read-only",
      unsaved,
      "Read-only file system (os error 30)",
      "The output folder's disk is read-only",
    ],
    [
      "a program's own report goes under Details alone",
      'FFmpeg failed: Input #1, wav, from "system.wav": | Duration: 00:00:03.50',
      beside,
      "",
      E.generic,
    ],
    [
      "a folder named with quotes, the reason's own quotes",
      "the joined recording is incomplete (3.0 of 9.0 seconds)",
      `/tmp/Ann's "best" parts`,
      'the copy of "/tmp/x/seg001.mkv" is incomplete (10 of 20 bytes)',
      "the joined recording is incomplete (3.0 of 9.0 seconds)",
    ],
  ])("%s: the reason, the folder from its own field and the whole text under Details", (_, reason, folder, why, shown) => {
    const details = whole(reason, folder, why);
    expect(recorderFailure({ error: reason, kept: folder, details })).toEqual({ shown, kept: kept(folder), details });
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
  ])("%s", (_, error, expected) => {
    expect(recorderFailure({ error })).toEqual(expected);
  });
});
