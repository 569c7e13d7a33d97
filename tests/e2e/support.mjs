// Starts ruvo-harness in server mode and Debian's Chromium for the browser tests.
// Both run with their own temporary home, so no test touches the real user's files.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { after, afterEach, before } from "node:test";
import { chromium } from "playwright-core";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const harnessPath = process.env.RUVO_HARNESS ?? join(repo, "build/asan/ruvo-harness");
export const distPath = process.env.RUVO_UI_DIST ?? join(repo, "ui/dist");
export const chromiumPath = process.env.RUVO_CHROMIUM ?? "/usr/bin/chromium";

/** A fresh home with the XDG folders inside it; `remove()` deletes it. */
export function scratchHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  return {
    home,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_STATE_HOME: join(home, ".local/state"),
      XDG_RUNTIME_DIR: home,
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/**
 * Runs `ruvo-harness --serve`; resolves once it listens, with its address, its
 * test-hook token and helpers. `stop()` closes its standard input and waits for it.
 */
export async function startHarness(extraArgs = []) {
  const scratch = scratchHome("ruvo-e2e-harness-");
  const child = spawn(harnessPath, ["--serve", "--dist", distPath, ...extraArgs], {
    env: scratch.env,
    stdio: ["pipe", "pipe", "inherit"],
  });
  const exited = new Promise((resolveExit) => child.once("exit", (code, signal) => resolveExit({ code, signal })));
  const firstLine = await new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => {
      lines.close();
      resolveLine(line);
    });
    child.once("error", reject);
    exited.then(({ code }) => reject(new Error(`ruvo-harness ended before it listened (exit ${code})`)));
  }).catch((error) => {
    scratch.remove();
    throw error;
  });
  const { url, token } = JSON.parse(firstLine);
  const origin = url.replace(/\/$/, "");

  async function hook(name, body) {
    const response = await fetch(`${origin}/test/${name}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "x-ruvo-test-token": token, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`hook ${name}: ${response.status} ${text}`);
    return JSON.parse(text);
  }

  return {
    child,
    url,
    origin,
    host: origin.replace("http://", ""),
    token,
    exited,
    hook,
    calls: () => hook("calls"),
    /** Waits until `count` event streams of windows labelled `label` are open. */
    async eventStreams(label, count = 1) {
      for (const deadline = Date.now() + EVENT_TIMEOUT; Date.now() < deadline; ) {
        if (((await hook("calls")).eventStreams[label] ?? 0) >= count) return;
        await new Promise((r) => setTimeout(r, 25));
      }
      throw new Error(`no event stream of "${label}" opened`);
    },
    /** Calls a command as the page of this server would. */
    async invoke(cmd, args = {}) {
      const response = await fetch(`${origin}${ipcPath(cmd)}`, {
        method: "POST",
        headers: { origin, "content-type": "application/json" },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${cmd}: ${response.status} ${text}`);
      return text === "" ? null : JSON.parse(text);
    },
    /** The jobs the native side holds that have not ended. */
    async openJobs() {
      return (await this.invoke("list_jobs")).filter((job) => !FINAL_STATES.includes(job.status.state));
    },
    /** Cancels every job that has not ended and waits until each has, so the next test starts with none. */
    async endJobs() {
      await this.invoke("cancel_all");
      for (const deadline = Date.now() + JOB_TIMEOUT; ; ) {
        const open = await this.openJobs();
        if (open.length === 0) return;
        if (Date.now() > deadline) throw new Error(`jobs did not end: ${open.map((job) => job.inputs[0]).join(", ")}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    async stop() {
      child.stdin.end();
      const result = await exited;
      scratch.remove();
      return result;
    },
  };
}

// What the browser runs with: no sandbox (containers), nothing that reaches the network.
export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

/** The address path under which the page calls a command or shell facility. */
export function ipcPath(cmd) {
  return `/ipc/${encodeURIComponent(cmd)}`;
}

/** Matches the page's calls of one command or shell facility, for `route` and `waitForResponse`. */
export function isCall(cmd) {
  return (url) => new URL(url).pathname === ipcPath(cmd);
}

// The shell's updater facilities. The harness has none, so the browser answers
// them: by default no newer version is offered. A test that wants an update
// answers them on its page; a page's routes come before the browser's.
export const UPDATER = {
  check: "plugin:updater|check",
  install: "plugin:updater|download_and_install",
  restart: "plugin:process|restart",
};

/** Answers a routed call with a JSON value. */
export function answer(route, value) {
  return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(value) });
}

/** Headless Chromium on a fresh profile; `close()` ends it and removes the profile. */
export async function startBrowser() {
  const scratch = scratchHome("ruvo-e2e-chromium-");
  const context = await chromium.launchPersistentContext(join(scratch.home, "profile"), {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
    env: scratch.env,
  });
  await context.route(isCall(UPDATER.check), (route) => answer(route, null));
  return {
    context,
    async close() {
      await context.close();
      scratch.remove();
    },
  };
}

/**
 * One harness and one browser for the whole test file, and with `folder` a scratch
 * folder (`work`, its name starting with `folder`): started before its first test,
 * ended and removed after its last, where the harness must have ended cleanly.
 * `prepare`, when given, runs once they are all there, before the first test (a test
 * file's own `before` may run before them).
 */
export function harnessAndBrowser({ harnessArgs = [], folder, prepare } = {}) {
  const shared = {};
  before(async () => {
    shared.harness = await startHarness(harnessArgs);
    shared.browser = await startBrowser();
    if (folder) shared.work = mkdtempSync(join(tmpdir(), folder));
    await prepare?.();
  });
  afterEach(() => tidyAfterTest(shared.harness, shared.browser));
  after(async () => {
    await shared.browser?.close();
    const result = await shared.harness?.stop();
    if (shared.work) rmSync(shared.work, { recursive: true, force: true });
    assert.deepEqual(result, { code: 0, signal: null });
  });
  return shared;
}

/**
 * What every test leaves behind, whatever its outcome: its jobs are ended and its pages
 * closed, so a test that fails never fails the next one.
 */
export async function tidyAfterTest(harness, browser) {
  for (const page of browser?.context.pages() ?? []) await page.close();
  await harness?.endJobs();
}

/**
 * A new page that fails the test on any script error or refused policy: the
 * page must run under the shell's security policy without a single complaint.
 */
export async function openPage(context, url) {
  const page = await context.newPage();
  page.setDefaultTimeout(EVENT_TIMEOUT);
  page.setDefaultNavigationTimeout(EVENT_TIMEOUT);
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  page.problems = problems;
  if (url) await page.goto(url);
  return page;
}

/**
 * Runs `change` (a function of the page, given `arg`) in a blank page of the harness's
 * origin, where no document of the program is left to write its settings back into the
 * storage it changes; answers what `change` answers.
 */
export async function inBlankPage(page, harness, change, arg) {
  const blank = `${harness.origin}/blank-for-storage`;
  await page.route(blank, (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html>" }));
  try {
    await page.goto(blank);
    return await page.evaluate(change, arg);
  } finally {
    await page.unroute(blank);
  }
}

/**
 * Empties the stored settings of the harness's origin, as on a first start, and answers
 * them; the test puts them back when it ends, whatever its outcome, so the tests after it
 * start with the settings they had.
 */
export async function clearStorageUntilEnd(t, context, harness) {
  const page = await context.newPage();
  const stored = await inBlankPage(page, harness, () => {
    const all = { ...localStorage };
    localStorage.clear();
    return all;
  });
  await page.close();
  t.after(async () => {
    const putBack = await context.newPage();
    await inBlankPage(putBack, harness, (all) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(all)) localStorage.setItem(key, value);
    }, stored);
    await putBack.close();
  });
}

/**
 * Runs `navigate` (a `goto` or `reload`) and resolves once the new document has made a
 * request to each of `paths` and had its answer; for "/events" that answer means its
 * event stream is open. Only requests the new document makes count: those of the document
 * being left, or of another page of the same window, can be answered late on a busy
 * machine, and an event sent on the strength of them would reach nobody. Answers the
 * responses in the order of `paths`.
 */
async function navigateAnswered(page, navigate, paths) {
  let committed = false;
  const onNavigated = (frame) => {
    if (frame === page.mainFrame()) committed = true;
  };
  const requested = (path) => {
    let onRequest;
    const made = new Promise((resolveRequest) => {
      onRequest = (request) => {
        if (committed && new URL(request.url()).pathname === path) resolveRequest(request);
      };
      page.on("request", onRequest);
    });
    return { made, stop: () => page.off("request", onRequest) };
  };
  page.on("framenavigated", onNavigated);
  const wanted = paths.map(requested);
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the page did not ask for ${paths.join(" and ")}`)), EVENT_TIMEOUT);
  });
  try {
    await navigate();
    const requests = await Promise.race([Promise.all(wanted.map((w) => w.made)), late]);
    return await Promise.race([Promise.all(requests.map((request) => request.response())), late]);
  } finally {
    clearTimeout(timer);
    wanted.forEach((w) => w.stop());
    page.off("framenavigated", onNavigated);
  }
}

/**
 * Runs `navigate` (a `goto` or `reload` of a main window) and resolves once the new
 * document listens: its event stream is open and it has asked for the job list, which
 * its jobs wiring does only after adding its listeners. Answers the new document's
 * `list_jobs` response.
 */
export async function navigateListening(page, navigate) {
  const [, listed] = await navigateAnswered(
    page,
    async () => {
      await navigate();
      await page.locator("main section[data-screen]").waitFor();
    },
    ["/events", "/ipc/list_jobs"],
  );
  return listed;
}

/** Opens `url` in `page`; resolves once the new document's own event stream is open. */
export async function gotoListening(page, url) {
  await navigateAnswered(page, () => page.goto(url), ["/events"]);
}

/** Closes a page opened by `openPage`, failing the test if it complained on the way. */
export async function closePage(page) {
  assert.deepEqual(page.problems, []);
  await page.close();
}

/** An empty folder `name` in `parent`, emptied first if an earlier test left one. */
export function freshFolder(parent, name) {
  const dir = join(parent, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  return dir;
}

/** Picks files through "Browse files", answering the dialog on the page's behalf; waits until they are listed. */
export async function pickFiles(page, harness, paths) {
  await harness.hook("dialog", { answer: paths });
  const expanded = page.waitForResponse((r) => r.url().endsWith("/ipc/expand_inputs"));
  await page.getByRole("button", { name: "Browse files" }).click();
  await expanded;
  await page.getByTestId("file-list").getByTestId("file-name").first().waitFor();
}

export async function chooseOutputFolder(page, harness, dir) {
  await harness.hook("dialog", { answer: dir });
  await page.getByRole("button", { name: "Change" }).click();
  await page.getByTestId("output-folder-path").getByText(dir, { exact: true }).waitFor();
}

// How long a job may take: a real conversion or encode, on a busy machine.
export const JOB_TIMEOUT = 600_000;

const FINAL_STATES = ["done", "failed", "cancelled"];

// How long a wait for something the page is meant to show may take: far above the
// normal time, since a busy machine can take tens of seconds to answer. A wait returns
// as soon as the thing shows, so this only decides how long a real failure takes.
export const EVENT_TIMEOUT = 90_000;

/**
 * Waits until `count` job rows of inputs in `folder` have ended; answers each row's
 * state and, under each key of `texts`, the text of the row's element with that test
 * id (null where the row has none). Jobs of earlier tests come back with every
 * `list_jobs`, since the native side keeps its registry.
 */
export async function finishedJobRows(page, folder, count, texts = {}) {
  const rows = () =>
    page.getByTestId("job-row").evaluateAll(
      (all, { dir, texts }) =>
        all
          .filter((r) => r.querySelector("span[title]").title.startsWith(`${dir}/`))
          .map((r) => {
            const row = { state: r.dataset.state };
            for (const [key, id] of Object.entries(texts)) row[key] = r.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;
            return row;
          }),
      { dir: folder, texts },
    );
  const deadline = Date.now() + JOB_TIMEOUT;
  for (;;) {
    const now = await rows();
    if (now.length === count && now.every((r) => FINAL_STATES.includes(r.state))) return now;
    if (Date.now() > deadline) assert.fail(`job rows did not finish: ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
