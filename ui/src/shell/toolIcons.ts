import { Camera, FilePlay, FileText, Files, Image, MonitorPlay, Shrink, type LucideIcon } from "lucide-react";
import type { ToolId } from "./edition.logic";

export const TOOL_ICONS: Record<ToolId, LucideIcon> = {
  video: FilePlay,
  image: Image,
  docs: FileText,
  pdf: Files,
  compress: Shrink,
  recorder: MonitorPlay,
  screenshot: Camera,
};
