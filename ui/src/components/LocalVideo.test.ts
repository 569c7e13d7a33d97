import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShell } from "../bridge/fakeShell";
import { kLargestShownVideo, playerOpens, readVideo, refusedAddress, sizeFromContentRange } from "./LocalVideo";

describe("sizeFromContentRange", () => {
  it.each([
    ["bytes 0-0/12345", 12345],
    ["bytes 0-0/0", 0],
    ["bytes */99", 99],
    ["bytes 0-0/*", null],
    [null, null],
  ])("%s gives %s", (header, size) => {
    expect(sizeFromContentRange(header)).toBe(size);
  });
});

describe("readVideo", () => {
  afterEach(() => vi.unstubAllGlobals());

  function answering(size: number) {
    const calls: (string | undefined)[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init?: RequestInit) => {
        const range = (init?.headers as Record<string, string> | undefined)?.Range;
        calls.push(range);
        if (range) return new Response("x", { status: 206, headers: { "Content-Range": `bytes 0-0/${size}` } });
        return new Response("whole");
      }),
    );
    return calls;
  }

  it("reads a recording of ordinary size whole", async () => {
    const calls = answering(1000);
    const blob = await readVideo("/videos/a.mp4", new AbortController().signal);
    expect(blob).not.toBe("tooLarge");
    expect(await (blob as Blob).text()).toBe("whole");
    expect(calls).toEqual(["bytes=0-0", undefined]);
  });

  it("leaves a recording too large to hold in memory unread", async () => {
    const calls = answering(kLargestShownVideo + 1);
    expect(await readVideo("/videos/long.mp4", new AbortController().signal)).toBe("tooLarge");
    expect(calls).toEqual(["bytes=0-0"]);
  });
});

describe("refusedAddress", () => {
  it.each([
    [{ code: 4 }, true],
    [{ code: 3 }, false],
    [{ code: 2 }, false],
    [null, false],
  ])("a failure %j means the player cannot open the address: %s", (error, refused) => {
    expect(refusedAddress(error)).toBe(refused);
  });
});

describe("playerOpens", () => {
  it.each([
    ["the program's asset protocol", "asset://localhost/%2Fhome%2Fa.mp4", "ruvo://localhost/index.html", false],
    ["the test server's asset path", "/asset?path=%2Fhome%2Fa.mp4", "http://127.0.0.1:4000/", true],
    ["an asset host over http", "http://asset.localhost/%2Fhome%2Fa.mp4", "ruvo://localhost/index.html", true],
    ["a file read into the page", "blob:ruvo://localhost/1234", "ruvo://localhost/index.html", true],
  ])("%s: %s", (_what, address, base, opens) => {
    expect(playerOpens(address, base)).toBe(opens);
  });
});

describe("playerAddress", () => {
  afterEach(() => vi.unstubAllGlobals());

  // The bridge reads the page's transport once, when it loads.
  async function underShell(mediaUrl: (path: string) => string) {
    vi.resetModules();
    const shell = fakeShell();
    vi.stubGlobal("window", { __RUVO__: Object.freeze({ ...shell.internals, mediaUrl }) });
    return (await import("./LocalVideo")).playerAddress;
  }

  it("plays from the shell's loopback media server", async () => {
    const playerAddress = await underShell((path) => `http://127.0.0.1:4000/secret/${encodeURIComponent(path)}`);
    expect(playerAddress("/home/a b.mp4", "ruvo://localhost/index.html")).toBe(
      "http://127.0.0.1:4000/secret/%2Fhome%2Fa%20b.mp4",
    );
  });

  it("has the file read into the page when the shell offers only the asset protocol", async () => {
    const playerAddress = await underShell((path) => `asset://localhost/${encodeURIComponent(path)}`);
    expect(playerAddress("/home/a.mp4", "ruvo://localhost/index.html")).toBeNull();
  });
});
