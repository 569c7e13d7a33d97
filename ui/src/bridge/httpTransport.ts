import type { Transport, Unlisten } from "./transport";

// The same bridge over plain same-origin HTTP, for a loopback test server
// that serves the built page without a desktop window:
//   POST /ipc/<command>, JSON body = arguments; 200 with the JSON answer, any
//     other status with the error text as the body;
//   GET /events, Server-Sent Events named after the native events, data = JSON payload;
//   GET /asset?path=<path> for local files, the media player's among them.

export interface HttpTransportOptions {
  label: string;
  fetch?: typeof fetch;
  eventSource?: (url: string) => EventSource;
}

export function httpTransport(options: HttpTransportOptions): Transport {
  const doFetch = options.fetch ?? ((input, init) => fetch(input, init));
  const openEvents = options.eventSource ?? ((url) => new EventSource(url));
  let source: EventSource | null = null;
  const events = () => (source ??= openEvents("/events"));

  return {
    label: options.label,
    async invoke(cmd, args) {
      const response = await doFetch(`/ipc/${encodeURIComponent(cmd)}`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (!response.ok) throw text;
      return text === "" ? null : JSON.parse(text);
    },
    listen(event, handler): Unlisten {
      const onMessage = (message: MessageEvent<string>) => {
        let payload: unknown;
        try {
          payload = message.data === "" ? null : JSON.parse(message.data);
        } catch {
          return;
        }
        handler(payload);
      };
      const target = events();
      target.addEventListener(event, onMessage as EventListener);
      return () => target.removeEventListener(event, onMessage as EventListener);
    },
    assetUrl: (path) => `/asset?path=${encodeURIComponent(path)}`,
    mediaUrl: (path) => `/asset?path=${encodeURIComponent(path)}`,
  };
}
