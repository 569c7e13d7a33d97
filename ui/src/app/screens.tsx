import type { ComponentType } from "react";
import { CompressScreen } from "../features/compress/CompressScreen";
import { DocsScreen } from "../features/docs/DocsScreen";
import { ImageScreen } from "../features/image/ImageScreen";
import { PdfScreen } from "../features/pdf/PdfScreen";
import { RecorderScreen } from "../features/recorder/RecorderScreen";
import { ScreenshotScreen } from "../features/screenshot/ScreenshotScreen";
import { VideoScreen } from "../features/video/VideoScreen";
import type { ToolId } from "../base/edition.logic";

/** Each tool's screen, shown at the route "/<id>". */
export const SCREENS: { readonly [id in ToolId]: ComponentType } = {
  video: VideoScreen,
  image: ImageScreen,
  docs: DocsScreen,
  pdf: PdfScreen,
  compress: CompressScreen,
  recorder: RecorderScreen,
  screenshot: ScreenshotScreen,
};
