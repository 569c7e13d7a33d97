import { describe, expect, it } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import { INITIAL_AUTO_SUBTITLES, INITIAL_VIDEO_OPTIONS, normalizeVideoOptions, validateVideoOptions, type VideoOptions } from "./video.logic";

const base = INITIAL_VIDEO_OPTIONS;

// The form as the user left it; what Start sends is its cleaned copy.
const FORMS: Record<string, VideoOptions> = {
  "as it opens": base,
  "a bitrate, trimmed, smaller and at a capped frame rate": {
    ...base,
    resolution: "720",
    quality: { mode: "bitrate", kbps: 4000 },
    trim: { start: 5, end: 65.5 },
    fps: 30,
  },
  "WebM in AV1 with its sound evened out": { ...base, format: "webm", codec: "av1", normalize: true, audioKbps: 128 },
  "joined, the trim and subtitles dropped": { ...base, merge: true, trim: { start: 5 }, subtitles: "/home/user/film.srt" },
  "a subtitle file burned in": { ...base, format: "mkv", subtitles: "/home/user/film.srt" },
  "automatic subtitles burned in, translated": {
    ...base,
    autoSubtitles: { ...INITIAL_AUTO_SUBTITLES, model: "better", language: "am", translate: true, mode: "burn" },
  },
  "without its sound": { ...base, format: "mov", removeAudio: true, quality: { mode: "quality", level: "high" } },
  "a GIF": { ...base, format: "gif", resolution: "480", fps: 10 },
  "the sound only, picture settings dropped": { ...base, format: "mp3", audioKbps: 320, resolution: "720", fps: 30, codec: "av1" },
  "lossless sound with automatic subtitles as a file": { ...base, format: "flac", autoSubtitles: { ...INITIAL_AUTO_SUBTITLES, mode: "burn" } },
};

describe("options as sent", () => {
  sentOptionsMatchFile("video", Object.fromEntries(Object.entries(FORMS).map(([name, form]) => [name, normalizeVideoOptions(form)])));

  it.each(Object.keys(FORMS))("%s can be started", (name) => {
    expect(validateVideoOptions(FORMS[name]!)).toBeNull();
  });
});
