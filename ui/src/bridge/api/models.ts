import { call, listenEvent } from "../call";
import type { Unlisten } from "../transport";

// The downloadable AI models.

export type ModelId = "speechStandard" | "speechBetter" | "background" | "faces" | "upscale" | "assistant";

export interface ModelStatus {
  id: ModelId;
  bytes: number;
  installed: boolean;
}

export interface ModelProgress {
  id: string;
  done: number;
  total: number;
}

/** Download progress of any model; the handler picks the one it shows. */
export function onModelProgress(handler: (progress: ModelProgress) => void): Unlisten {
  return listenEvent<ModelProgress>("model://progress", handler);
}

export const modelsApi = {
  modelStatus: () => call<ModelStatus[]>("model_status"),
  downloadModel: (id: ModelId) => call<null>("download_model", { id }),
  cancelModelDownload: () => call<null>("cancel_model_download"),
  removeModel: (id: ModelId) => call<null>("remove_model", { id }),
};
