// The notices under the main window's header, in Chromium against the harness:
// what's new after an update, the review prompt after five done jobs, and an
// update found, installed with its progress shown and the program restarted.
// The updater's facilities are answered by the browser (the harness has none);
// its progress events come through the harness like every native event.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { UPDATER, answer, closePage, harnessAndBrowser, inBlankPage, isCall, navigateListening, openPage, EVENT_TIMEOUT } from "./support.mjs";

const LAST_CHECK_KEY = "ruvo-update-last-check";
const OFFER = { rid: 1, currentVersion: "0.1.0", version: "1.1.0", date: "2026-12-01T00:00:00Z", body: "Fixes" };

// Jobs are the stand-in engine's, which end done at once.
const run = harnessAndBrowser({
  harnessArgs: ["--stand-in-engine", "docs"],
  folder: "ruvo-e2e-updates-",
  prepare: () => writeFileSync(join(run.work, "note.md"), "# Note\n"),
});

/** Calls of one facility or command the page makes from now on. */
function countCalls(page, cmd) {
  const seen = [];
  page.on("request", (request) => {
    if (isCall(cmd)(request.url())) seen.push(request.postDataJSON());
  });
  return seen;
}

/** Reloads the page; resolves once the reloaded document listens for native events. */
function reloadListening(page) {
  return navigateListening(page, () => page.reload());
}

/**
 * Opens the main window as on a first start: no stored settings and no past check.
 * The storage is cleared from a blank page of the same origin, where no earlier
 * document of the program is left to write its settings back after the clearing.
 */
async function firstStart(page) {
  await inBlankPage(page, run.harness, () => localStorage.clear());
  await navigateListening(page, () => page.goto(`${run.harness.url}?label=main#/docs`));
}

async function storedSettings(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("ruvo-settings") ?? "null")?.state);
}

describe("what's new", () => {
  test("a first start shows no notes; after an update from 0.9.0 to 1.0.0 the four notes of 1.0.0 show until acknowledged", async () => {
    const page = await openPage(run.browser.context);
    let version = "0.9.0";
    await page.route(isCall("plugin:app|version"), (route) => answer(route, version));
    const flushed = countCalls(page, "flush_crash_reports");
    await firstStart(page);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("ruvo-settings") ?? "{}")?.state?.lastSeenVersion);
    assert.equal((await storedSettings(page)).lastSeenVersion, "0.9.0");
    assert.equal(await page.getByTestId("whats-new").count(), 0);
    // Crash files of earlier runs are handed over at start, unsent while reports are off.
    assert.deepEqual(flushed, [{ send: false }]); // one per page load

    version = "1.0.0";
    await page.reload();
    const notes = page.getByRole("region", { name: "What's new in version 1.0.0" });
    await notes.waitFor();
    assert.equal(await notes.getByText("What's new in version 1.0.0", { exact: true }).count(), 1);
    const items = await notes.getByRole("listitem").allInnerTexts();
    assert.equal(items.length, 4);
    assert.ok(items.includes("Fill & edit: add pictures, shapes and highlights to PDF pages."), items.join(" | "));
    // Under the header, above the screen.
    const [header, banner, main] = await Promise.all(
      ["header", '[data-testid="whats-new"]', "main"].map((s) => page.locator(s).boundingBox()),
    );
    assert.ok(header.y + header.height <= banner.y && banner.y + banner.height <= main.y);

    await notes.getByRole("button", { name: "Got it" }).click();
    await notes.waitFor({ state: "detached" });
    assert.equal((await storedSettings(page)).lastSeenVersion, "1.0.0");
    await page.reload();
    await page.locator("main section[data-screen]").waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId("whats-new").count(), 0);
    await closePage(page);
  });
});

describe("review prompt", () => {
  /** One more job the native side runs and ends done, its events and its job list agreeing. */
  const done = () =>
    run.harness.invoke("enqueue_jobs", { tool: "docs", inputs: [join(run.work, "note.md")], options: {}, outputDir: run.work });

  for (const { button, opens } of [
    { button: "Leave a review", opens: true },
    { button: "Not now", opens: false },
  ]) {
    test(`shows after five done jobs and, answered with "${button}", never again`, async () => {
      const page = await openPage(run.browser.context);
      await firstStart(page);
      const opened = (await run.harness.calls()).opened.length;
      const prompt = page.getByTestId("review-banner");
      for (let i = 1; i <= 4; i++) await done();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("ruvo-settings") ?? "{}")?.state?.successfulJobs === 4);
      assert.equal(await prompt.count(), 0);

      await done();
      await prompt.waitFor();
      assert.equal(
        await prompt.getByText("Enjoying Ruvo Tools? A short review helps other people find it.", { exact: true }).count(),
        1,
      );
      await prompt.getByRole("button", { name: button }).click();
      await prompt.waitFor({ state: "detached" });
      assert.equal((await storedSettings(page)).reviewAsked, true);
      // The page asks the shell to open the review page just after the notice goes.
      let openedNow = (await run.harness.calls()).opened.slice(opened);
      for (const deadline = Date.now() + EVENT_TIMEOUT; opens && openedNow.length === 0 && Date.now() < deadline; ) {
        await new Promise((r) => setTimeout(r, 25));
        openedNow = (await run.harness.calls()).opened.slice(opened);
      }
      assert.equal(openedNow.length, opens ? 1 : 0);
      if (opens) {
        assert.equal(openedNow[0].cmd, "plugin:opener|open_url");
        assert.match(openedNow[0].args.url, /^https:\/\//);
      }

      await reloadListening(page);
      await done();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("ruvo-settings") ?? "{}")?.state?.successfulJobs === 6);
      assert.equal(await prompt.count(), 0);
      await closePage(page);
    });
  }
});

describe("updates", () => {
  test("an update found at start shows its banner; installing it shows the progress and restarts the program", async () => {
    const page = await openPage(run.browser.context);
    await page.route(isCall(UPDATER.check), (route) => answer(route, OFFER));
    let installing;
    const installCalled = new Promise((resolve) =>
      page.route(isCall(UPDATER.install), (route) => {
        installing = route;
        resolve(route.request().postDataJSON());
      }),
    );
    const restarts = [];
    await page.route(isCall(UPDATER.restart), (route) => {
      restarts.push(route.request().postDataJSON());
      return answer(route, null);
    });
    const checks = countCalls(page, UPDATER.check);
    await firstStart(page);

    const banner = page.getByTestId("update-banner");
    await banner.getByText("Version 1.1.0 is ready.", { exact: true }).waitFor();
    assert.equal(checks.length, 1);
    assert.ok(Number(await page.evaluate((key) => localStorage.getItem(key), LAST_CHECK_KEY)) > 0);
    assert.equal(await banner.getByRole("button", { name: "Later" }).count(), 1);

    await banner.getByRole("button", { name: "Install and restart" }).click();
    assert.deepEqual(await installCalled, { rid: 1 });
    const text = () => banner.innerText();
    await banner.getByText("Downloading the update… …", { exact: true }).waitFor();

    const progress = (payload) => run.harness.hook("emit", { event: "updater://progress", target: "main", payload });
    await progress({ event: "Started", contentLength: 1000 });
    await progress({ event: "Progress", chunkLength: 250 });
    await banner.getByText("Downloading the update… 25%", { exact: true }).waitFor();
    await progress({ event: "Progress", chunkLength: 750 });
    await progress({ event: "Finished" });
    await banner.getByText("Downloading the update… 100%", { exact: true }).waitFor();
    assert.deepEqual(restarts, []);
    await answer(installing, null);
    for (const deadline = Date.now() + EVENT_TIMEOUT; restarts.length === 0 && Date.now() < deadline; ) await page.waitForTimeout(50);
    assert.deepEqual(restarts, [{}]);
    assert.equal(await text(), "Downloading the update… 100%");

    // Checked less than a day ago: the next start does not ask again.
    await page.reload();
    await page.locator("main section[data-screen]").waitFor();
    await page.waitForTimeout(300);
    assert.equal(checks.length, 1);
    assert.equal(await banner.count(), 0);
    await closePage(page);
  });

  test("the settings check on demand; a closed banner leaves the install button there; a failed check says why", async () => {
    const page = await openPage(run.browser.context);
    // Every start finds a check made a moment ago, so only the button checks.
    await page.addInitScript((key) => localStorage.setItem(key, String(Date.now())), LAST_CHECK_KEY);
    const held = [];
    await page.route(isCall(UPDATER.check), (route) => void held.push(route));
    /** Answers the `n`th check once the page has made it. */
    async function answerCheck(n, value) {
      for (const deadline = Date.now() + EVENT_TIMEOUT; held.length < n && Date.now() < deadline; ) await page.waitForTimeout(25);
      assert.equal(held.length, n);
      const route = held[n - 1];
      return value instanceof Error
        ? route.fulfill({ status: 500, contentType: "text/plain", body: value.message })
        : answer(route, value);
    }
    await page.goto(`${run.harness.url}?label=main#/settings`);
    const about = page.getByRole("region", { name: "About" });
    const check = about.getByTestId("update-check");
    await check.waitFor();
    await page.waitForTimeout(300);
    assert.equal(held.length, 0);

    await check.click();
    await about.getByRole("button", { name: "Checking…" }).waitFor();
    assert.equal(await check.isDisabled(), true);
    await answerCheck(1, OFFER);
    const install = about.getByRole("button", { name: "Version 1.1.0 is ready. Install and restart" });
    await install.waitFor();
    assert.equal(await check.isEnabled(), true);
    assert.equal(await check.innerText(), "Check for updates");

    const banner = page.getByTestId("update-banner");
    await banner.getByRole("button", { name: "Later" }).click();
    await banner.waitFor({ state: "detached" });
    assert.equal(await install.count(), 1);

    await check.click();
    await answerCheck(2, null);
    await about.getByText("You have the latest version.", { exact: true }).waitFor();
    assert.equal(await install.count(), 0);

    await check.click();
    // The reason is said once, and in words: not the address the network could not find.
    await answerCheck(3, new Error("could not check for updates: Could not resolve host: download.ruvotools.com"));
    await about
      .getByText(
        "Could not check for updates: the update server could not be reached. Check the internet connection and try again.",
        { exact: true },
      )
      .waitFor();
    assert.equal(await page.getByTestId("update-banner").count(), 0);
    assert.equal(held.length, 3);
    // The refused call itself is logged by the browser; nothing else may be.
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });
});
