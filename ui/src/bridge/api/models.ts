import { call } from "../call";

// The downloadable AI models.

export type ModelId = "speechStandard" | "speechBetter" | "background" | "faces" | "upscale" | "assistant";

export interface ModelStatus {
  id: ModelId;
  bytes: number;
  installed: boolean;
}

export const modelsApi = {
  modelStatus: () => call<ModelStatus[]>("model_status"),
  downloadModel: (id: ModelId) => call<null>("download_model", { id }),
  cancelModelDownload: () => call<null>("cancel_model_download"),
  removeModel: (id: ModelId) => call<null>("remove_model", { id }),
};
