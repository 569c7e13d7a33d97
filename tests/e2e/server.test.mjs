// ruvo-harness --serve at the HTTP level: the page as the shell serves it, who may
// talk to it, commands, the shell's stand-in facilities, local files, event streams
// and how it ends.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { distPath, startHarness, EVENT_TIMEOUT } from "./support.mjs";

const POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' asset: http://asset.localhost data: blob:; media-src 'self' asset: http://asset.localhost " +
  "http://127.0.0.1:* blob:; " +
  "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost asset:; object-src 'none'; base-uri 'self'; " +
  "frame-ancestors 'none'";

let harness;
let files;

before(async () => {
  harness = await startHarness(["--stand-in-engine", "compress"]);
  files = mkdtempSync(join(tmpdir(), "ruvo-e2e-files-"));
});

after(async () => {
  rmSync(files, { recursive: true, force: true });
  assert.deepEqual(await harness?.stop(), { code: 0, signal: null });
});

/** One raw request; `headers` replace the defaults a page of the server would send. */
function send(method, path, { headers = {}, body, label } = {}) {
  return new Promise((resolve, reject) => {
    const all = { host: harness.host, ...headers };
    if (label !== undefined) all.referer = `${harness.url}?label=${label}`;
    for (const [name, value] of Object.entries(all)) if (value === undefined) delete all[name];
    const req = request(
      { host: "127.0.0.1", port: new URL(harness.url).port, method, path, headers: all, setHost: false },
      (res) => {
        const chunks = [];
        res.on("data", (chunk) => chunks.push(chunk));
        res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

/** A command call as the page makes it. */
async function invoke(cmd, args = {}, { label = "main", origin = harness.origin } = {}) {
  const answer = await send("POST", `/ipc/${encodeURIComponent(cmd)}`, {
    headers: { origin, "content-type": "application/json" },
    body: JSON.stringify(args),
    label,
  });
  const text = answer.body.toString();
  return answer.status === 200 ? { ok: JSON.parse(text) } : { status: answer.status, error: text };
}

/** An open event stream of the window `label`; `next(name)` waits for that event's payload. */
function openEvents(label) {
  return new Promise((resolve, reject) => {
    const req = request({
      host: "127.0.0.1",
      port: new URL(harness.url).port,
      path: "/events",
      headers: { host: harness.host, referer: `${harness.url}?label=${label}` },
    });
    req.on("error", reject);
    req.on("response", (res) => {
      const seen = [];
      const waiting = [];
      let buffer = "";
      res.setEncoding("utf8");
      res.on("data", (text) => {
        buffer += text;
        let end;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const event = /^event: (.*)$/m.exec(block)?.[1];
          const data = /^data: (.*)$/m.exec(block)?.[1];
          if (event !== undefined) seen.push({ event, payload: JSON.parse(data) });
        }
        for (const wait of [...waiting]) wait();
      });
      resolve({
        status: res.statusCode,
        headers: res.headers,
        seen,
        next(name, where = () => true) {
          return new Promise((found, fail) => {
            const timer = setTimeout(() => fail(new Error(`no ${name} event on the stream of ${label}`)), EVENT_TIMEOUT);
            const check = () => {
              const index = seen.findIndex((e) => e.event === name && where(e.payload));
              if (index < 0) return false;
              waiting.splice(waiting.indexOf(check), 1);
              clearTimeout(timer);
              found(seen.splice(index, 1)[0].payload);
              return true;
            };
            waiting.push(check);
            check();
          });
        },
        close: () => req.destroy(),
      });
    });
    req.end();
  });
}

describe("the page", () => {
  const script = readdirSync(join(distPath, "assets")).find((name) => name.endsWith(".js"));

  test("is served with the shell's policy and marked for the HTTP bridge", async () => {
    const page = await send("GET", "/?label=main");
    assert.equal(page.status, 200);
    assert.equal(page.headers["content-type"], "text/html");
    assert.equal(page.headers["content-security-policy"], POLICY);
    const html = page.body.toString();
    assert.match(html, /<head><meta name="ruvo-bridge" content="http">/);
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, "no inline script");
  });

  const lookups = [
    { path: "/", is: "page" },
    { path: "/index.html", is: "page" },
    { path: "/docs/settings", is: "page" },
    { path: "/../../../etc/passwd", is: "page" },
    { path: "/assets/%2e%2e/%2e%2e/ui/package.json", is: "page" },
    { path: `/assets/${script}`, is: "script" },
    { path: `/assets/${script}/`, is: "script" },
    { path: `/assets/${encodeURIComponent(script).replace(/\./g, "%2E")}`, is: "script" },
  ];
  for (const { path, is } of lookups) {
    test(`${path} answers the ${is}`, async () => {
      const answer = await send("GET", path);
      assert.equal(answer.status, 200);
      if (is === "page") {
        assert.equal(answer.headers["content-type"], "text/html");
        assert.match(answer.body.toString(), /<div id="root"><\/div>/);
      } else {
        assert.equal(answer.headers["content-type"], "text/javascript");
        assert.equal(answer.headers["content-security-policy"], undefined);
      }
    });
  }

  test("HEAD answers the length without the body", async () => {
    const answer = await send("HEAD", "/");
    assert.equal(answer.status, 200);
    assert.ok(Number(answer.headers["content-length"]) > 0);
    assert.equal(answer.body.length, 0);
  });
});

describe("requests from elsewhere", () => {
  const refused = [
    { what: "another host name", method: "GET", path: "/", headers: { host: "ruvo.example:80" } },
    { what: "localhost for 127.0.0.1", method: "GET", path: "/", headers: { host: undefined, localhost: true } },
    { what: "another origin", method: "POST", path: "/ipc/list_jobs", headers: { origin: "http://evil.example" } },
    { what: "a cross-site fetch", method: "GET", path: "/assets/x", headers: { "sec-fetch-site": "cross-site" } },
    { what: "a command without Origin", method: "POST", path: "/ipc/list_jobs", headers: {} },
    { what: "an opaque origin", method: "POST", path: "/ipc/list_jobs", headers: { origin: "null" } },
    { what: "a hook without the token", method: "GET", path: "/test/calls", headers: {} },
    { what: "a hook with a wrong token", method: "POST", path: "/test/dialog", headers: { "x-ruvo-test-token": "0" } },
  ];
  for (const { what, method, path, headers } of refused) {
    test(`refuses ${what}`, async () => {
      const all = { ...headers };
      if (all.localhost) {
        delete all.localhost;
        all.host = `localhost:${new URL(harness.url).port}`;
      }
      const answer = await send(method, path, { headers: all, body: "{}" });
      assert.equal(answer.status, 403);
    });
  }

  test("listens on the loopback address only", () => {
    assert.match(harness.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  });

  test("other methods are not allowed", async () => {
    assert.equal((await send("PUT", "/")).status, 405);
    assert.equal((await send("GET", "/ipc/list_jobs")).status, 405);
  });
});

describe("commands", () => {
  test("go through the real dispatcher and answer its texts", async () => {
    assert.deepEqual(await invoke("list_jobs"), { ok: [] });
    assert.deepEqual(await invoke("take_intent"), { ok: null });
    assert.deepEqual(await invoke("no_such_command"), { status: 500, error: "Command no_such_command not found" });
    assert.deepEqual(await invoke("file_size", {}), {
      status: 500,
      error: "invalid args `path` for command `file_size`: command file_size missing required key path",
    });
    const bad = await send("POST", "/ipc/list_jobs", { headers: { origin: harness.origin }, body: "[1]" });
    assert.equal(bad.status, 400);
  });

  test("the program's own commands are not gated by window; the shell's are", async () => {
    assert.deepEqual(await invoke("list_jobs", {}, { label: "cursor-ring" }), { ok: [] });
    assert.deepEqual(await invoke("plugin:window|close", { label: "cursor-ring" }, { label: "cursor-ring" }), {
      status: 500,
      error: "Command plugin:window|close not allowed by ACL",
    });
    assert.deepEqual(await invoke("plugin:window|close", { label: "overlay-1" }, { label: "overlay-1" }), { ok: null });
    assert.deepEqual(await invoke("plugin:window|set_position", {}, { label: "main" }), {
      status: 500,
      error: "Command plugin:window|set_position not found",
    });
    assert.deepEqual(await invoke("plugin:app|version"), { ok: "0.1.0" });
    const { windows } = await harness.calls();
    assert.deepEqual(windows, [{ label: "overlay-1", cmd: "plugin:window|close", args: { label: "overlay-1" } }]);
  });

  test("file dialogs take the answers the test queued, then count as cancelled", async () => {
    await harness.hook("dialog", { answer: ["/home/u/a.docx", "/home/u/b.md"] });
    await harness.hook("dialog", { answer: "/home/u/out" });
    const files = { options: { directory: false, multiple: true } };
    const folder = { options: { directory: true, multiple: false } };
    assert.deepEqual(await invoke("plugin:dialog|open", files), { ok: ["/home/u/a.docx", "/home/u/b.md"] });
    assert.deepEqual(await invoke("plugin:dialog|open", folder), { ok: "/home/u/out" });
    assert.deepEqual(await invoke("plugin:dialog|open", folder), { ok: null });
    const { dialogs } = await harness.calls();
    assert.deepEqual(
      dialogs.map((d) => d.options),
      [files.options, folder.options, folder.options],
    );
  });

  test("the opener records what it would open and keeps to its URL scope", async () => {
    const urls = [
      ["https://ruvo.example/docs", true],
      ["mailto:help@ruvo.example", true],
      ["TEL:+100", true],
      ["file:///etc/passwd", false],
      ["javascript:alert(1)", false],
    ];
    for (const [url, allowed] of urls) {
      const answer = await invoke("plugin:opener|open_url", { url });
      assert.deepEqual(answer, allowed ? { ok: null } : { status: 500, error: `Not allowed to open url ${url}` });
    }
    assert.deepEqual(await invoke("plugin:opener|reveal_item_in_dir", { path: "/home/u/out/a.pdf" }), { ok: null });
    const { opened } = await harness.calls();
    assert.deepEqual(
      opened.map((o) => o.args.url ?? o.args.path),
      ["https://ruvo.example/docs", "mailto:help@ruvo.example", "TEL:+100", "/home/u/out/a.pdf"],
    );
  });
});

describe("local files", () => {
  const asset = (path, headers = {}) => send("GET", `/asset?path=${encodeURIComponent(path)}`, { headers });

  test("only files the native side allowed are served, with byte ranges", async () => {
    const picture = join(files, "shot 1.png");
    writeFileSync(picture, "0123456789");
    assert.equal((await asset(picture)).status, 403);

    await harness.hook("allow-asset", { path: picture });
    const whole = await asset(picture);
    assert.equal(whole.status, 200);
    assert.equal(whole.headers["content-type"], "image/png");
    assert.equal(whole.body.toString(), "0123456789");
    // Another spelling of the same file is the same entry of the scope.
    assert.equal((await asset(join(files, "x", "..", "shot 1.png"))).status, 200);

    const ranges = [
      ["bytes=2-4", 206, "234", "bytes 2-4/10"],
      ["bytes=7-", 206, "789", "bytes 7-9/10"],
      ["bytes=-2", 206, "89", "bytes 8-9/10"],
      ["bytes=5-100", 206, "56789", "bytes 5-9/10"],
      ["bytes=10-", 416, "", "bytes */10"],
    ];
    for (const [range, status, body, contentRange] of ranges) {
      const part = await asset(picture, { range });
      assert.equal(part.status, status, range);
      assert.equal(part.body.toString(), body, range);
      assert.equal(part.headers["content-range"], contentRange, range);
    }

    // The sibling is not allowed because its folder holds an allowed file.
    writeFileSync(join(files, "other.png"), "x");
    assert.equal((await asset(join(files, "other.png"))).status, 403);
  });

  test("an allowed file that is gone is 404; one that cannot be read is 403", async () => {
    const gone = join(files, "gone.mp4");
    await harness.hook("allow-asset", { path: gone });
    assert.equal((await asset(gone)).status, 404);

    const locked = join(files, "locked.mp4");
    writeFileSync(locked, "x");
    chmodSync(locked, 0);
    await harness.hook("allow-asset", { path: locked });
    // root reads any file, so the refusal only shows for a normal user.
    assert.equal((await asset(locked)).status, process.getuid() === 0 ? 200 : 403);
  });
});

describe("events", () => {
  test("reach the streams of their window, in order, and job events come from the real queue", async () => {
    const main = await openEvents("main");
    const preview = await openEvents("preview");
    assert.equal(main.status, 200);
    assert.equal(main.headers["content-type"], "text/event-stream");
    await harness.eventStreams("main");
    await harness.eventStreams("preview");

    await harness.hook("emit", { event: "preview://update", target: "preview", payload: { n: 1 } });
    await harness.hook("intent", { route: "/settings" });
    await harness.hook("emit", { event: "capture://shortcut-failed", payload: { text: "a\nb" } });
    assert.deepEqual(await preview.next("preview://update"), { n: 1 });
    assert.equal(await main.next("app://intent"), null);
    assert.deepEqual(await main.next("capture://shortcut-failed"), { text: "a\nb" });
    assert.deepEqual(await preview.next("capture://shortcut-failed"), { text: "a\nb" });
    assert.deepEqual(
      [...main.seen, ...preview.seen].map((e) => e.event),
      [],
      "nothing reached a window it was not sent to",
    );

    const input = join(files, "clip.mp4");
    writeFileSync(input, "video");
    const queued = await invoke("enqueue_jobs", { tool: "compress", inputs: [input], options: { ms: 50 }, outputDir: files });
    const [id] = queued.ok;
    await main.next("job://status", (p) => p.id === id && p.status.state === "running");
    const done = await main.next("job://status", (p) => p.id === id && p.status.state === "done");
    assert.deepEqual(done.status, { state: "done", outputs: [] });
    assert.ok((await preview.next("job://progress", (p) => p.id === id)).progress >= 0);
    main.close();
    preview.close();
  });
});

describe("its end", () => {
  test("SIGTERM ends it at once, with an event stream open", async () => {
    const other = await startHarness();
    const stream = await new Promise((resolve) => {
      const req = request({
        host: "127.0.0.1",
        port: new URL(other.url).port,
        path: "/events",
        headers: { host: other.host },
      });
      req.on("response", resolve);
      req.end();
    });
    assert.equal(stream.statusCode, 200);
    const closed = new Promise((resolve) => stream.on("close", resolve));
    stream.resume();
    other.child.kill("SIGTERM");
    assert.deepEqual(await other.exited, { code: 0, signal: null });
    await closed;
    await other.stop();
  });

  test("refuses to start without a built page", async () => {
    const empty = mkdtempSync(join(tmpdir(), "ruvo-e2e-empty-"));
    try {
      // The last --dist counts.
      await assert.rejects(startHarness(["--dist", empty]), /ended before it listened \(exit 2\)/);
    } finally {
      rmSync(empty, { recursive: true, force: true });
    }
  });
});
