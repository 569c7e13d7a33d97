import { describe, expect, test } from "vitest";
import { codecTextKey } from "../../shared/media/mediaOptions";
import { textFor } from "../../texts/texts.logic";
import {
  activeCompressPreset,
  applyCompressPreset,
  INITIAL_COMPRESS_OPTIONS,
  validateCompressOptions,
  type CompressOptions,
} from "./compress.logic";

const whatsapp = applyCompressPreset("whatsapp");

describe("activeCompressPreset", () => {
  test.each<[string, CompressOptions, string | null]>([
    ["initial options match none", INITIAL_COMPRESS_OPTIONS, null],
    ["WhatsApp as applied", whatsapp, "whatsapp"],
    ["the codec is not compared", { ...whatsapp, codec: "av1" }, "whatsapp"],
    ["another audio bitrate unpresses it", { ...whatsapp, audioKbps: 128 }, null],
    ["another target size unpresses it", { ...whatsapp, mode: { kind: "target", mb: 16 } }, null],
    ["an added cap unpresses YouTube", { ...applyCompressPreset("youtube"), maxFps: 30 }, null],
    ["Telegram is found before Instagram", applyCompressPreset("telegram"), "telegram"],
    ["Instagram differs from Telegram by its frame-rate cap", applyCompressPreset("instagram"), "instagram"],
    ["Email", applyCompressPreset("email"), "email"],
  ])("%s", (_, options, expected) => {
    expect(activeCompressPreset(options)).toBe(expected);
  });

  test("a preset replaces the whole object, codec included", () => {
    expect(applyCompressPreset("whatsapp")).toEqual({ mode: { kind: "target", mb: 15 }, maxHeight: 720, maxFps: 30, audioKbps: 96 });
    expect("codec" in applyCompressPreset("youtube")).toBe(false);
  });
});

describe("validateCompressOptions", () => {
  test.each<[CompressOptions["mode"], string | null]>([
    [{ kind: "target", mb: 0.4 }, "compress.errors.target"],
    [{ kind: "target", mb: 0.5 }, null],
    [{ kind: "target", mb: 12.5 }, null],
    [{ kind: "target", mb: 100000 }, null],
    [{ kind: "target", mb: 100001 }, "compress.errors.target"],
    [{ kind: "target", mb: Number.NaN }, "compress.errors.target"],
    [{ kind: "quality", level: "low" }, null],
  ])("%j gives %s", (mode, expected) => {
    expect(validateCompressOptions({ mode, audioKbps: 128 })).toBe(expected);
  });
});

describe("codec menu texts", () => {
  test.each([
    ["h264", "mp4", "Standard (H.264, plays everywhere)"],
    ["h264", "mkv", "Standard (H.264, plays everywhere)"],
    ["h264", "webm", "Standard (VP9, plays in web browsers)"],
    ["av1", "webm", "Smaller file (AV1, slower)"],
    ["av1", "mp4", "Smaller file (AV1, slower)"],
  ] as const)("%s in %s reads %j", (codec, container, text) => {
    expect(textFor(codecTextKey(codec, container))).toBe(text);
  });
});
