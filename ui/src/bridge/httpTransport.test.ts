import { describe, expect, it } from "vitest";
import { httpTransport } from "./httpTransport";

function fakeFetch(status: number, body: string) {
  const requests: { url: string; init: RequestInit }[] = [];
  const impl = async (url: string | URL | Request, init?: RequestInit) => {
    requests.push({ url: String(url), init: init! });
    return new Response(body, { status });
  };
  return { requests, impl: impl as typeof fetch };
}

class FakeEventSource extends EventTarget {
  emit(name: string, data: string) {
    this.dispatchEvent(new MessageEvent(name, { data }));
  }
}

describe("HTTP transport", () => {
  it("posts the arguments as JSON and answers the JSON result", async () => {
    const http = fakeFetch(200, '["a","b"]');
    const t = httpTransport({ label: "main", fetch: http.impl });
    await expect(t.invoke("enqueue_jobs", { tool: "docs" })).resolves.toEqual(["a", "b"]);
    expect(http.requests[0]!.url).toBe("/ipc/enqueue_jobs");
    expect(http.requests[0]!.init.method).toBe("POST");
    expect(JSON.parse(http.requests[0]!.init.body as string)).toEqual({ tool: "docs" });
  });

  it("rejects with the error text of a failed command", async () => {
    const t = httpTransport({ label: "main", fetch: fakeFetch(400, "Invalid options: quality must be 1-100").impl });
    await expect(t.invoke("enqueue_jobs", {})).rejects.toBe("Invalid options: quality must be 1-100");
  });

  it("delivers named events until the listener is removed, skipping unreadable ones", async () => {
    const source = new FakeEventSource();
    const t = httpTransport({ label: "main", eventSource: () => source as unknown as EventSource });
    const seen: unknown[] = [];
    const off = t.listen("job://progress", (p) => seen.push(p));
    source.emit("job://progress", '{"id":"a","progress":0.5}');
    source.emit("job://progress", "{broken");
    source.emit("job://status", '{"id":"a"}');
    off();
    source.emit("job://progress", '{"id":"a","progress":0.9}');
    expect(seen).toEqual([{ id: "a", progress: 0.5 }]);
  });
});
