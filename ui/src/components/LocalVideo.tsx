import { useEffect, useState, type ComponentPropsWithRef } from "react";
import { assetUrl, mediaUrl } from "../bridge/api/shell";
import { textFor } from "../texts/texts.logic";

/** Where a `<video>` plays a local file from that was read into the page. */
type ReadSource = { state: "loading" } | { state: "ready"; url: string } | { state: "failed" | "tooLarge" };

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
 * A local video file read whole into the page (nothing is read while the path is null),
 * played from a blob address that is released when the caller goes or reads another file.
 */
function useReadVideo(path: string | null): ReadSource {
  // Kept with the path it was read for, so a source read for another file never shows.
  const [read, setRead] = useState<{ path: string; source: ReadSource } | null>(null);
  useEffect(() => {
    if (path === null) return;
    const abort = new AbortController();
    let url: string | null = null;
    readVideo(path, abort.signal)
      .then((blob) => {
        if (abort.signal.aborted) return;
        if (blob === "tooLarge") {
          setRead({ path, source: { state: "tooLarge" } });
          return;
        }
        url = URL.createObjectURL(blob);
        setRead({ path, source: { state: "ready", url } });
      })
      .catch(() => {
        if (!abort.signal.aborted) setRead({ path, source: { state: "failed" } });
      });
    return () => {
      abort.abort();
      if (url !== null) URL.revokeObjectURL(url);
      // The released address must not show again should the same file be read anew.
      setRead((shown) => (shown?.path === path ? null : shown));
    };
  }, [path]);
  return read !== null && read.path === path ? read.source : { state: "loading" };
}

// The addresses WebKit's player opens itself; it hands any other, the asset protocol's
// among them, to a media framework that has no source for it. The shell therefore
// also serves the allowed files over HTTP on the loopback interface.
const PLAYER_PROTOCOLS = new Set(["http:", "https:", "blob:", "data:", "file:"]);

/** Whether the page's player can open the address (relative to `base`) without the page reading it first. */
export function playerOpens(address: string, base: string): boolean {
  return URL.canParse(address, base) && PLAYER_PROTOCOLS.has(new URL(address, base).protocol);
}

/**
 * The address (relative to `base`) the player opens the file at itself, or null where
 * it would open none (the shell's media server not running) and the file must be read
 * into the page.
 */
export function playerAddress(path: string, base: string): string | null {
  const address = mediaUrl(path);
  return playerOpens(address, base) ? address : null;
}

const MEDIA_ERR_SRC_NOT_SUPPORTED = 4;

/** Whether a player's failure says it cannot open the address at all, rather than that it cannot show what it read. */
export function refusedAddress(error: Pick<MediaError, "code"> | null): boolean {
  return error?.code === MEDIA_ERR_SRC_NOT_SUPPORTED;
}

/**
 * A `<video>` of a local file. Where the player opens the file's media address itself,
 * it plays from there, reading only what it shows by byte ranges, so it starts at once
 * whatever the file's size. Where it cannot, or refuses the address, the file is read
 * whole into the page through the asset protocol and played from memory. A file that
 * cannot be read shows a line saying so instead.
 */
export function LocalVideo({ path, onError, ...video }: { path: string } & Omit<ComponentPropsWithRef<"video">, "src">) {
  // The path whose media address the player refused.
  const [refused, setRefused] = useState<string | null>(null);
  const address = refused === path ? null : playerAddress(path, location.href);
  const direct = address !== null;
  const read = useReadVideo(direct ? null : path);
  if (!direct && (read.state === "failed" || read.state === "tooLarge")) {
    return (
      <p role="alert" data-testid="video-unreadable" className="w-full bg-black p-3 text-sm text-white">
        {textFor(read.state === "failed" ? "recorder.videoUnreadable" : "recorder.videoTooLarge")}
      </p>
    );
  }
  const src = address ?? (read.state === "ready" ? read.url : undefined);
  return (
    <video
      {...video}
      src={src}
      onError={(event) => {
        if (direct && refusedAddress(event.currentTarget.error)) setRefused(path);
        onError?.(event);
      }}
    />
  );
}
