import { Crop } from "lucide-react";
import type { DrawingTool } from "./tool";

// The crop is no shape: it stands beside the history and is drawn as an overlay.
export const cropTool: DrawingTool = {
  icon: Crop,
  gesture: "crop",
  draw() {},
};
