import { useEffect, useState, type ComponentPropsWithRef } from "react";
import { assetUrl } from "../../bridge/api/shell";
import { textFor } from "../../texts/texts.logic";

/** Where a `<video>` plays a local file from, once the file has been read. */
type VideoSource = { state: "loading" } | { state: "ready"; url: string } | { state: "failed" };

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
    fetch(assetUrl(path), { signal: abort.signal })
      .then((response) => {
        if (!response.ok) throw new Error(`the file could not be read (${response.status})`);
        return response.blob();
      })
      .then((blob) => {
        if (abort.signal.aborted) return;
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
  if (source.state === "failed") {
    return (
      <p role="alert" data-testid="video-unreadable" className="w-full bg-black p-3 text-sm text-white">
        {textFor("recorder.videoUnreadable")}
      </p>
    );
  }
  return <video {...video} src={source.state === "ready" ? source.url : undefined} />;
}
