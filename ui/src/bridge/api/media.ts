import { call } from "../call";
import type { JobOptions } from "./jobs";

// Facts about a video or audio file the video screens show before any job runs.

export interface MediaInfo {
  duration: number | null;
  size: number | null;
  container: string;
  video: { codec: string; width: number; height: number; fps: number | null } | null;
  audio: { codec: string; channels: number; sampleRate: number } | null;
}

export interface CompressEstimate {
  estBytes: number;
  sourceBytes: number;
  width: number;
  height: number;
  fps: number;
  videoKbps: number;
  audioKbps: number;
  downscaled: boolean;
  /** The file is no larger than these options would make it: the job keeps its bytes. */
  keepsSource: boolean;
}

/** An estimate is asked with the options a compress job would be queued with. */
export type CompressEstimateOptions = JobOptions["compress"];

export const mediaApi = {
  probeMedia: (path: string) => call<MediaInfo>("probe_media", { path }),
  estimateCompress: (path: string, options: CompressEstimateOptions) => call<CompressEstimate>("estimate_compress", { path, options }),
};
