// The video screen's options, the checks and cleaning of what it sends, and
// the time and media texts it shows.
import type { MediaInfo } from "../../bridge/api/media";
import { clockText } from "../../tool/clock.logic";
import { formatSize } from "../../tool/toolPage.logic";
import type { QualityLevel, VideoCodec } from "../compress/compress.logic";
import type { TextKey } from "../../texts/catalogue";

export type VideoFormat = "mp4" | "mkv" | "mov" | "webm" | "avi" | "gif";
export type AudioFormat = "mp3" | "m4a" | "wav" | "flac" | "ogg" | "opus";
export type MediaFormat = VideoFormat | AudioFormat;
export type Resolution = "keep" | "1080" | "720" | "480";

export type VideoQuality = { mode: "quality"; level: QualityLevel } | { mode: "bitrate"; kbps: number };

export interface AutoSubtitles {
  model: "standard" | "better";
  language: string;
  translate: boolean;
  mode: "file" | "burn";
}

/** Trim times in seconds; NaN while a field holds text that is no time. */
export interface Trim {
  start?: number;
  end?: number;
}

export interface VideoOptions {
  format: MediaFormat;
  resolution: Resolution;
  quality: VideoQuality;
  audioKbps: number;
  trim: Trim;
  removeAudio: boolean;
  merge: boolean;
  normalize: boolean;
  fps?: number;
  codec?: VideoCodec;
  subtitles?: string;
  autoSubtitles?: AutoSubtitles;
}

export const INITIAL_VIDEO_OPTIONS: VideoOptions = {
  format: "mp4",
  resolution: "keep",
  quality: { mode: "quality", level: "medium" },
  audioKbps: 192,
  trim: {},
  removeAudio: false,
  merge: false,
  normalize: false,
};

export const INITIAL_AUTO_SUBTITLES: AutoSubtitles = { model: "standard", language: "auto", translate: false, mode: "file" };

export const VIDEO_FORMATS: readonly VideoFormat[] = ["mp4", "mkv", "mov", "webm", "avi", "gif"];
export const AUDIO_FORMATS: readonly AudioFormat[] = ["mp3", "m4a", "wav", "flac", "ogg", "opus"];
export const RESOLUTIONS: readonly Resolution[] = ["keep", "1080", "720", "480"];
export const FRAME_RATES = [60, 30, 25, 24, 15, 10] as const;
export const VIDEO_AUDIO_KBPS = [96, 128, 192, 256, 320] as const;
export const SPOKEN_LANGUAGES = ["auto", "en", "am", "ar", "fr", "es", "de", "pt", "it", "sw", "so", "ti", "om", "hi", "zh", "ja", "ru", "tr"] as const;

const NO_AUDIO_BITRATE: readonly MediaFormat[] = ["wav", "flac", "gif"];
const CODEC_FORMATS: readonly MediaFormat[] = ["mp4", "mkv", "webm"];

export const isAudioFormat = (format: MediaFormat): format is AudioFormat => (AUDIO_FORMATS as readonly string[]).includes(format);
export const hasAudioBitrate = (format: MediaFormat) => !NO_AUDIO_BITRATE.includes(format);
export const hasCodecChoice = (format: MediaFormat) => CODEC_FORMATS.includes(format);

const TIME_PART = /^\d+(\.\d+)?$/;

/** Seconds from "90", "1:30" or "1:02:03.5"; undefined when empty, NaN when it is no time. */
export function parseTimecode(text: string): number | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  const parts = trimmed.split(":");
  if (parts.length > 3 || !parts.every((part) => TIME_PART.test(part))) return Number.NaN;
  return parts.reduce((value, part) => value * 60 + Number(part), 0);
}

/** "m:ss", or "h:mm:ss" once there are hours. */
export function formatDuration(seconds: number): string {
  return clockText(Math.round(seconds));
}

const within = (value: number, low: number, high: number) => value >= low && value <= high;

/** The text key of the first fault of the options, or null. */
export function validateVideoOptions(options: VideoOptions): TextKey | null {
  const { start, end } = options.trim;
  if ((start !== undefined && !(start >= 0)) || (end !== undefined && !(end > 0))) return "video.errors.time";
  if (start !== undefined && end !== undefined && end <= start) return "video.errors.trimOrder";
  if (options.fps !== undefined && !within(options.fps, 1, 120)) return "video.errors.fps";
  if (options.quality.mode === "bitrate" && !within(options.quality.kbps, 100, 100000)) return "video.errors.bitrate";
  if (options.autoSubtitles?.mode === "burn" && options.subtitles !== undefined) return "video.errors.twoSubtitles";
  return null;
}

/** What is sent: the form keeps the user's values, the native side gets only what applies. */
export function normalizeVideoOptions(options: VideoOptions): VideoOptions {
  const next: VideoOptions = { ...options, trim: { ...options.trim } };
  if (next.merge) {
    next.trim = {};
    delete next.subtitles;
    delete next.autoSubtitles;
  }
  const audioOnly = isAudioFormat(next.format);
  if (next.autoSubtitles && (audioOnly || next.removeAudio)) next.autoSubtitles = { ...next.autoSubtitles, mode: "file" };
  if (!hasCodecChoice(next.format)) delete next.codec;
  if (audioOnly) {
    next.removeAudio = false;
    next.resolution = "keep";
    delete next.fps;
    delete next.subtitles;
  }
  return next;
}

/** The probe line: duration, picture, sound and size, each when known. */
export function mediaLine(info: MediaInfo): string {
  const parts: string[] = [];
  if (info.duration !== null) parts.push(formatDuration(info.duration));
  if (info.video) {
    let picture = `${info.video.width}×${info.video.height} ${info.video.codec}`;
    if (info.video.fps !== null) picture += ` ${Math.round(info.video.fps * 100) / 100} fps`;
    parts.push(picture);
  }
  if (info.audio) parts.push(info.audio.codec);
  if (info.size !== null) parts.push(formatSize(info.size));
  return parts.join(" · ");
}
