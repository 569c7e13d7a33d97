// The compress screen's options, presets and checks.
import type { TextKey } from "../../texts/catalogue";
import type { QualityLevel, VideoCodec } from "../../shared/media/mediaOptions";

export type CompressMode = { kind: "target"; mb: number } | { kind: "quality"; level: QualityLevel };

export interface CompressOptions {
  mode: CompressMode;
  maxHeight?: number;
  maxFps?: number;
  audioKbps: number;
  codec?: VideoCodec;
}

export const INITIAL_COMPRESS_OPTIONS: CompressOptions = { mode: { kind: "target", mb: 50 }, audioKbps: 128 };

export const SIZE_CHIPS = [25, 50, 100] as const;
export const MAX_HEIGHTS = [1080, 720, 480, 360] as const;
export const MAX_FPS = [60, 30, 24] as const;
export const COMPRESS_AUDIO_KBPS = [64, 96, 128, 192] as const;

export type CompressPreset = "telegram" | "whatsapp" | "email" | "youtube" | "instagram";

export const compressPresets: Readonly<Record<CompressPreset, CompressOptions>> = {
  telegram: { mode: { kind: "quality", level: "medium" }, maxHeight: 1080, audioKbps: 128 },
  whatsapp: { mode: { kind: "target", mb: 15 }, maxHeight: 720, maxFps: 30, audioKbps: 96 },
  email: { mode: { kind: "target", mb: 24 }, maxHeight: 720, maxFps: 30, audioKbps: 96 },
  youtube: { mode: { kind: "quality", level: "high" }, audioKbps: 192 },
  instagram: { mode: { kind: "quality", level: "medium" }, maxHeight: 1080, maxFps: 30, audioKbps: 128 },
};

export const PRESET_ORDER: readonly CompressPreset[] = ["telegram", "whatsapp", "email", "youtube", "instagram"];

function sameMode(a: CompressMode, b: CompressMode): boolean {
  if (a.kind === "target" && b.kind === "target") return a.mb === b.mb;
  if (a.kind === "quality" && b.kind === "quality") return a.level === b.level;
  return false;
}

/** The first preset the options match; the codec is not compared. */
export function activeCompressPreset(options: CompressOptions): CompressPreset | null {
  return (
    PRESET_ORDER.find((name) => {
      const preset = compressPresets[name];
      return (
        sameMode(preset.mode, options.mode) &&
        preset.maxHeight === options.maxHeight &&
        preset.maxFps === options.maxFps &&
        preset.audioKbps === options.audioKbps
      );
    }) ?? null
  );
}

/** A preset replaces the whole options object, so the codec returns to its default. */
export function applyCompressPreset(name: CompressPreset): CompressOptions {
  const preset = compressPresets[name];
  return { ...preset, mode: { ...preset.mode } };
}

/** The text key of the options' fault, or null when they can be sent. */
export function validateCompressOptions(options: CompressOptions): TextKey | null {
  if (options.mode.kind === "target") {
    const mb = options.mode.mb;
    if (!Number.isFinite(mb) || mb < 0.5 || mb > 100000) return "compress.errors.target";
  }
  return null;
}
