// The video screen's options, the checks and cleaning of what it sends, and
// the time and media texts it shows.
import type { MediaInfo } from "../../bridge/api/media";
import { clockText } from "../../tool/clock.logic";
import { textFor } from "../../texts/texts.logic";
import { formatSize, nameJobOperations, textOption, type JobOptionFields } from "../../tool/toolPage.logic";
import type { QualityLevel, VideoCodec } from "../../shared/media/mediaOptions";
import type { TextKey } from "../../texts/catalogue";

/**
 * The output formats, one row each in menu order: whether only the sound is extracted,
 * whether the sound's bitrate can be chosen, and whether the video may be AV1. A new
 * format is one row here (and its name in the texts).
 */
const FORMATS = [
  { name: "mp4", audioOnly: false, audioBitrate: true, av1: true },
  { name: "mkv", audioOnly: false, audioBitrate: true, av1: true },
  { name: "mov", audioOnly: false, audioBitrate: true, av1: false },
  { name: "webm", audioOnly: false, audioBitrate: true, av1: true },
  { name: "avi", audioOnly: false, audioBitrate: true, av1: false },
  { name: "gif", audioOnly: false, audioBitrate: false, av1: false },
  { name: "mp3", audioOnly: true, audioBitrate: true, av1: false },
  { name: "m4a", audioOnly: true, audioBitrate: true, av1: false },
  { name: "wav", audioOnly: true, audioBitrate: false, av1: false },
  { name: "flac", audioOnly: true, audioBitrate: false, av1: false },
  { name: "ogg", audioOnly: true, audioBitrate: true, av1: false },
  { name: "opus", audioOnly: true, audioBitrate: true, av1: false },
] as const satisfies readonly { name: string; audioOnly: boolean; audioBitrate: boolean; av1: boolean }[];

type FormatRow = (typeof FORMATS)[number];
type AudioRow = Extract<FormatRow, { audioOnly: true }>;
type VideoRow = Extract<FormatRow, { audioOnly: false }>;

export type MediaFormat = FormatRow["name"];
export type AudioFormat = AudioRow["name"];
export type VideoFormat = VideoRow["name"];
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

export const MEDIA_FORMATS: readonly MediaFormat[] = FORMATS.map((row) => row.name);
export const VIDEO_FORMATS: readonly VideoFormat[] = FORMATS.filter((row): row is VideoRow => !row.audioOnly).map((row) => row.name);
export const AUDIO_FORMATS: readonly AudioFormat[] = FORMATS.filter((row): row is AudioRow => row.audioOnly).map((row) => row.name);
export const RESOLUTIONS: readonly Resolution[] = ["keep", "1080", "720", "480"];
export const FRAME_RATES = [60, 30, 25, 24, 15, 10] as const;
export const VIDEO_AUDIO_KBPS = [96, 128, 192, 256, 320] as const;
export const SPOKEN_LANGUAGES = ["auto", "en", "am", "ar", "fr", "es", "de", "pt", "it", "sw", "so", "ti", "om", "hi", "zh", "ja", "ru", "tr"] as const;

export const isAudioFormat = (format: MediaFormat): format is AudioFormat => FORMATS.some((row) => row.name === format && row.audioOnly);
export const hasAudioBitrate = (format: MediaFormat) => FORMATS.some((row) => row.name === format && row.audioBitrate);
export const hasCodecChoice = (format: MediaFormat) => FORMATS.some((row) => row.name === format && row.av1);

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

/** A video job is named after the format it converts to. */
function videoJobOperation(options: JobOptionFields): string | null {
  const format = MEDIA_FORMATS.find((name) => name === textOption(options, "format"));
  return format === undefined ? null : textFor(`video.formatNames.${format}`);
}

nameJobOperations("video", videoJobOperation);
