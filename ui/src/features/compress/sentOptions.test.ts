import { describe, expect, it } from "vitest";
import { sentOptionsMatchFile } from "../../../tests/sentOptionsFile";
import { applyCompressPreset, INITIAL_COMPRESS_OPTIONS, PRESET_ORDER, validateCompressOptions, type CompressOptions } from "./compress.logic";

// A compress job and the size estimate beside each file are sent the same options.
const CASES: Record<string, CompressOptions> = {
  "as it opens": INITIAL_COMPRESS_OPTIONS,
  ...Object.fromEntries(PRESET_ORDER.map((name) => [`the ${name} preset`, applyCompressPreset(name)])),
  "a quality level in AV1": { mode: { kind: "quality", level: "low" }, audioKbps: 64, codec: "av1" },
  "a size of half a megabyte, capped": { mode: { kind: "target", mb: 0.5 }, maxHeight: 360, maxFps: 24, audioKbps: 64, codec: "h264" },
};

describe("options as sent", () => {
  sentOptionsMatchFile("compress", CASES);

  it.each(Object.keys(CASES))("%s can be started", (name) => {
    expect(validateCompressOptions(CASES[name]!)).toBeNull();
  });
});
