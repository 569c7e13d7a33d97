import { useEffect, useState, type ComponentPropsWithRef } from "react";
import { assetUrl } from "../bridge/api/shell";
import { textFor } from "../texts/texts.logic";

/** Where a `<video>` plays a local file from, once the file has been read. */
type VideoSource = { state: "loading" } | { state: "ready"; url: string } | { state: "failed" | "tooLarge" };

/**
 * The largest file read into the page: WebKit holds about two and a half times a video's
 * size while it plays one from memory, so a longer recording is left to a video player.
 */
export const kLargestShownVideo = 512 * 1024 * 1024;

/** The whole size a ranged answer names ("bytes 0-0/12345"), or null when it names none. */
export function sizeFromContentRange(header: string | null): number | null {
  const match = /\/(\d+)\s*$/.exec(header ?? "");
  return match ? Number(match[1]) : null;
}

export async function readVideo(path: string, signal: AbortSignal): Promise<Blob | "tooLarge"> {
  const first = await fetch(assetUrl(path), { signal, headers: { Range: "bytes=0-0" } });
  if (!first.ok) throw new Error(`the file could not be read (${first.status})`);
  const size = sizeFromContentRange(first.headers.get("Content-Range"));
  if (size !== null && size > kLargestShownVideo) return "tooLarge";
  if (first.status !== 206) return first.blob();
  const whole = await fetch(assetUrl(path), { signal });
  if (!whole.ok) throw new Error(`the file could not be read (${whole.status})`);
  return whole.blob();
}

/**
 * A local video file for the page's player. WebKit's player opens only http, https,
 * blob, data and file addresses, never those of the asset protocol, so the file is read
 * whole through the asset protocol and played from a blob address, which is released
 * when the caller goes or shows another file.
 */
function useVideoSource(path: string): VideoSource {
  const [source, setSource] = useState<VideoSource>({ state: "loading" });
  useEffect(() => {
    const abort = new AbortController();
    let url: string | null = null;
    setSource({ state: "loading" });
    readVideo(path, abort.signal)
      .then((blob) => {
        if (abort.signal.aborted) return;
        if (blob === "tooLarge") {
          setSource({ state: "tooLarge" });
          return;
        }
        url = URL.createObjectURL(blob);
        setSource({ state: "ready", url });
      })
      .catch(() => {
        if (!abort.signal.aborted) setSource({ state: "failed" });
      });
    return () => {
      abort.abort();
      if (url !== null) URL.revokeObjectURL(url);
    };
  }, [path]);
  return source;
}

/** A `<video>` of a local file; a file that cannot be read shows a line saying so instead. */
export function LocalVideo({ path, ...video }: { path: string } & Omit<ComponentPropsWithRef<"video">, "src">) {
  const source = useVideoSource(path);
  if (source.state === "failed" || source.state === "tooLarge") {
    return (
      <p role="alert" data-testid="video-unreadable" className="w-full bg-black p-3 text-sm text-white">
        {textFor(source.state === "failed" ? "recorder.videoUnreadable" : "recorder.videoTooLarge")}
      </p>
    );
  }
  return <video {...video} src={source.state === "ready" ? source.url : undefined} />;
}
