import { httpTransport } from "./httpTransport";

// The one way the page reaches the native side. The desktop shell injects a
// frozen `window.__RUVO__` object at document start (see RuvoInternals); a
// loopback test server offers the same surface over same-origin HTTP and
// Server-Sent Events instead (httpTransport).

export type Unlisten = () => void;

export interface Transport {
  /** Label of the window the page runs in ("main", "overlay-0", ...). */
  readonly label: string;
  /** Runs a command; resolves with its JSON answer, rejects with its error text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a handler for a native event; the returned function removes it. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  /** Address under which the page can load a local file the native side allowed. */
  assetUrl(path: string): string;
  /** Address under which the page's media player opens such a file itself. */
  mediaUrl(path: string): string;
}

/**
 * What the desktop shell puts on the page before any page script runs.
 * The shell freezes it, so page code cannot replace `invoke` or `dispatch`.
 */
export interface RuvoInternals {
  readonly label: string;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Returns an id for `unlisten`. */
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
  /** Called by the shell to deliver an event to the page's listeners. */
  dispatch(event: string, payload: unknown): void;
  assetUrl(path: string): string;
  mediaUrl(path: string): string;
}

declare global {
  interface Window {
    __RUVO__?: RuvoInternals;
  }
}

export function shellTransport(internals: RuvoInternals): Transport {
  return {
    label: internals.label,
    // Callers expect the native error text itself; a webview may wrap it in
    // an Error on the way through.
    invoke: (cmd, args) =>
      internals.invoke(cmd, args).catch((failure: unknown) => {
        throw failure instanceof Error ? failure.message : failure;
      }),
    listen(event, handler) {
      const id = internals.listen(event, handler);
      return () => internals.unlisten(id);
    },
    assetUrl: (path) => internals.assetUrl(path),
    mediaUrl: (path) => internals.mediaUrl(path),
  };
}

function detectTransport(): Transport | null {
  if (typeof window === "undefined") return null;
  const internals = window.__RUVO__;
  if (internals && typeof internals.invoke === "function") return shellTransport(internals);
  // A loopback test server marks the page it serves; the program's own page
  // never carries the mark, so a plain browser stays outside the shell.
  const mark = typeof document !== "undefined" ? document.querySelector('meta[name="ruvo-bridge"]') : null;
  if (mark?.getAttribute("content") === "http") {
    const label = new URLSearchParams(window.location.search).get("label") ?? "main";
    return httpTransport({ label });
  }
  return null;
}

export const transport: Transport | null = detectTransport();

/** True when the page runs inside the program's shell (or a stand-in for it). */
export const isShell: boolean = transport !== null;
