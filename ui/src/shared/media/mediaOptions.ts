// The choices the video converter and the compressor share: the quality levels and the
// video codecs.

export type QualityLevel = "high" | "medium" | "low";
export type VideoCodec = "h264" | "av1";

export const QUALITY_LEVELS: readonly QualityLevel[] = ["high", "medium", "low"];
export const CODECS: readonly VideoCodec[] = ["h264", "av1"];

/**
 * The menu text of a codec choice for a container: the standard choice of a WebM
 * file is encoded as VP9, since WebM holds no H.264.
 */
export function codecTextKey(codec: VideoCodec, container: string): `codec.${VideoCodec}` | "codec.vp9" {
  return codec === "h264" && container === "webm" ? "codec.vp9" : `codec.${codec}`;
}
