import type { CompressOptions } from "../features/compress/compress.logic";
import type { docsOptions } from "../features/docs/docs.logic";
import type { ImageOptions } from "../features/image/image.logic";
import type { PdfOptions } from "../features/pdf/pdfOptions.logic";
import type { Segment, TitleCard } from "../features/recorder/editor.logic";
import type { VideoOptions } from "../features/video/video.logic";

// What each kind of job is queued with, as its screen sends it.
declare module "../bridge/api/jobs" {
  interface JobOptions {
    video: VideoOptions;
    image: ImageOptions;
    docs: ReturnType<typeof docsOptions>;
    pdf: PdfOptions;
    compress: CompressOptions;
    recorder: { segments: Segment[]; quality: string; intro?: TitleCard; outro?: TitleCard };
  }
}
