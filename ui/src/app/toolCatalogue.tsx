import { Camera, FilePlay, FileText, Files, Image, MonitorPlay, Shrink, type LucideIcon } from "lucide-react";
import type { ComponentType } from "react";
import { CompressScreen } from "../features/compress/CompressScreen";
import { DocsScreen } from "../features/docs/DocsScreen";
import { ImageScreen } from "../features/image/ImageScreen";
import { PdfScreen } from "../features/pdf/PdfScreen";
import { ToolPlaceholder } from "../features/placeholder/ToolPlaceholder";
import { RecorderScreen } from "../features/recorder/RecorderScreen";
import { ScreenshotScreen } from "../features/screenshot/ScreenshotScreen";
import { VideoScreen } from "../features/video/VideoScreen";
import { TOOL_IDS, type ToolId } from "./edition.logic";

export interface ToolCatalogueEntry {
  id: ToolId;
  icon: LucideIcon;
  screen: ComponentType;
}

const ICONS: Record<ToolId, LucideIcon> = {
  video: FilePlay,
  image: Image,
  docs: FileText,
  pdf: Files,
  compress: Shrink,
  recorder: MonitorPlay,
  screenshot: Camera,
};

// Each tool's screen replaces its placeholder here once it is built.
const SCREENS: Partial<Record<ToolId, ComponentType>> = {
  video: VideoScreen,
  image: ImageScreen,
  docs: DocsScreen,
  pdf: PdfScreen,
  compress: CompressScreen,
  recorder: RecorderScreen,
  screenshot: ScreenshotScreen,
};

function placeholderScreen(id: ToolId): ComponentType {
  const Screen = () => <ToolPlaceholder id={id} />;
  Screen.displayName = `${id}Screen`;
  return Screen;
}

export const toolCatalogue: readonly ToolCatalogueEntry[] = TOOL_IDS.map((id) => ({
  id,
  icon: ICONS[id],
  screen: SCREENS[id] ?? placeholderScreen(id),
}));

export function toolEntry(id: ToolId): ToolCatalogueEntry {
  return toolCatalogue.find((entry) => entry.id === id)!;
}
