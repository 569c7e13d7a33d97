import { describe, expect, test } from "vitest";
import { jobOperation } from "../../tool/toolPage.logic";
import {
  formatDuration,
  INITIAL_AUTO_SUBTITLES,
  INITIAL_VIDEO_OPTIONS,
  mediaLine,
  normalizeVideoOptions,
  parseTimecode,
  validateVideoOptions,
  type VideoOptions,
} from "./video.logic";

const base = INITIAL_VIDEO_OPTIONS;

test.each<[string, number | undefined]>([
  ["", undefined],
  ["   ", undefined],
  ["90", 90],
  ["1:30", 90],
  [" 1:30 ", 90],
  ["1:02:03.5", 3723.5],
  ["0:00", 0],
  ["1:2:3:4", Number.NaN],
  ["1,5", Number.NaN],
  ["-5", Number.NaN],
  ["1:", Number.NaN],
  [".5", Number.NaN],
  ["abc", Number.NaN],
])("parseTimecode(%j) gives %s", (text, expected) => {
  expect(parseTimecode(text)).toBe(expected);
});

test.each<[number, string]>([
  [0, "0:00"],
  [59.6, "1:00"],
  [90, "1:30"],
  [3599, "59:59"],
  [3723.5, "1:02:04"],
  [36000, "10:00:00"],
])("formatDuration(%s) gives %s", (seconds, expected) => {
  expect(formatDuration(seconds)).toBe(expected);
});

describe("validateVideoOptions", () => {
  const auto = { ...INITIAL_AUTO_SUBTITLES, mode: "burn" as const };
  test.each<[string, VideoOptions, string | null]>([
    ["initial options", base, null],
    ["a start that is no time", { ...base, trim: { start: Number.NaN } }, "video.errors.time"],
    ["an end of 0", { ...base, trim: { end: 0 } }, "video.errors.time"],
    ["end before start", { ...base, trim: { start: 120, end: 60 } }, "video.errors.trimOrder"],
    ["end equal to start", { ...base, trim: { start: 60, end: 60 } }, "video.errors.trimOrder"],
    ["a start of 0 with an end", { ...base, trim: { start: 0, end: 1 } }, null],
    ["time faults come before order", { ...base, trim: { start: Number.NaN, end: 1 } }, "video.errors.time"],
    ["frame rate 121", { ...base, fps: 121 }, "video.errors.fps"],
    ["bitrate 50", { ...base, quality: { mode: "bitrate", kbps: 50 } }, "video.errors.bitrate"],
    ["bitrate emptied", { ...base, quality: { mode: "bitrate", kbps: Number.NaN } }, "video.errors.bitrate"],
    ["bitrate 4000", { ...base, quality: { mode: "bitrate", kbps: 4000 } }, null],
    ["a subtitle file with burned automatic subtitles", { ...base, subtitles: "/s.srt", autoSubtitles: auto }, "video.errors.twoSubtitles"],
    ["a subtitle file with automatic subtitles as a file", { ...base, subtitles: "/s.srt", autoSubtitles: INITIAL_AUTO_SUBTITLES }, null],
  ])("%s", (_, options, expected) => {
    expect(validateVideoOptions(options)).toBe(expected);
  });
});

describe("normalizeVideoOptions", () => {
  const burn = { ...INITIAL_AUTO_SUBTITLES, mode: "burn" as const };
  test.each<[string, VideoOptions, VideoOptions]>([
    ["initial options are sent as they are", base, base],
    [
      "joining empties the trim and drops both kinds of subtitles",
      { ...base, merge: true, trim: { start: 5 }, subtitles: "/s.srt", autoSubtitles: INITIAL_AUTO_SUBTITLES },
      { ...base, merge: true, trim: {} },
    ],
    [
      "audio output keeps no picture settings",
      { ...base, format: "mp3", removeAudio: true, resolution: "720", fps: 30, subtitles: "/s.srt", codec: "av1" },
      { ...base, format: "mp3", removeAudio: false, resolution: "keep" },
    ],
    ["AVI after AV1 sends no codec", { ...base, format: "avi", codec: "av1" }, { ...base, format: "avi" }],
    ["WebM keeps AV1", { ...base, format: "webm", codec: "av1" }, { ...base, format: "webm", codec: "av1" }],
    ["removing the sound makes burned subtitles a file", { ...base, removeAudio: true, autoSubtitles: burn }, { ...base, removeAudio: true, autoSubtitles: INITIAL_AUTO_SUBTITLES }],
    ["audio output makes burned subtitles a file", { ...base, format: "m4a", autoSubtitles: burn }, { ...base, format: "m4a", autoSubtitles: INITIAL_AUTO_SUBTITLES }],
    ["GIF still sends its quality", { ...base, format: "gif" }, { ...base, format: "gif" }],
  ])("%s", (_, options, expected) => {
    expect(normalizeVideoOptions(options)).toEqual(expected);
  });

  test("the form's own values are left alone", () => {
    const options: VideoOptions = { ...base, merge: true, trim: { start: 5 } };
    normalizeVideoOptions(options);
    expect(options.trim).toEqual({ start: 5 });
  });
});

test.each<[string, Parameters<typeof mediaLine>[0], string]>([
  [
    "a clip with picture and sound",
    { duration: 2, size: 61_234, container: "mov", video: { codec: "h264", width: 320, height: 240, fps: 30000 / 1001 }, audio: { codec: "aac", channels: 1, sampleRate: 44100 } },
    "0:02 · 320×240 h264 29.97 fps · aac · 61.2 KB",
  ],
  [
    "sound only, without a size",
    { duration: 3725, size: null, container: "mp3", video: null, audio: { codec: "mp3", channels: 2, sampleRate: 44100 } },
    "1:02:05 · mp3",
  ],
  ["a picture whose rate is unknown", { duration: null, size: 999, container: "png", video: { codec: "png", width: 8, height: 8, fps: null }, audio: null }, "8×8 png · 999 B"],
])("the probe line of %s", (_, info, expected) => {
  expect(mediaLine(info)).toBe(expected);
});

describe("the job list's name for a video job", () => {
  test.each<[unknown, string | null]>([
    [{ format: "webm" }, "WebM (VP9)"],
    [{ ...INITIAL_VIDEO_OPTIONS, format: "mp3" }, "MP3"],
    [{ format: "wmv" }, null],
    [{ format: null }, null],
  ])("%j is named %j", (options, name) => {
    expect(jobOperation({ tool: "video", options })).toBe(name);
  });
});
