// The built page in Chromium, served by ruvo-harness with the shell's security
// policy and bridge: which screen opens, where unknown routes land, intents from
// the native side, the capture windows' views, and the theme across windows.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { answer, closePage, harnessAndBrowser, navigateListening, openPage } from "./support.mjs";

const SETTINGS_KEY = "ruvo-settings";

const run = harnessAndBrowser();

/**
 * Opens a capture window's page. The harness has no windows to capture, so the
 * page's calls are answered here with nothing: an overlay then cancels and a
 * preview card stays empty.
 */
async function openCaptureWindow(label, page) {
  page ??= await openPage(run.browser.context);
  await page.route((url) => new URL(url).pathname.startsWith("/ipc/"), (route) => answer(route, null));
  await page.goto(`${run.harness.url}?label=${label}`);
  return page;
}

function mainUrl(hash = "") {
  return `${run.harness.url}?label=main${hash}`;
}

async function screenOf(page) {
  const section = page.locator("main section[data-screen]");
  await section.waitFor();
  return section.getAttribute("data-screen");
}

describe("main window", () => {
  test("opens on the document screen, and its start-up work reaches the native side", async () => {
    const commands = [];
    const page = await openPage(run.browser.context);
    page.on("request", (request) => {
      const path = new URL(request.url()).pathname;
      if (path.startsWith("/ipc/") || path === "/events") commands.push(decodeURIComponent(path));
    });
    const listJobs = page.waitForResponse((response) => response.url().endsWith("/ipc/list_jobs"));
    await page.goto(mainUrl());

    assert.equal(await screenOf(page), "docs");
    assert.equal(new URL(page.url()).hash, "#/docs");
    assert.equal(await page.locator("header").innerText(), "Ruvo Document Converter");
    assert.equal(await page.title(), "Ruvo All-in-One Tools");
    assert.equal(await page.locator("main h1").innerText(), "Document Converter");
    assert.equal(await page.getByRole("link", { name: "Settings" }).getAttribute("href"), "#/settings");
    // A tool edition has no navigation column.
    assert.equal(await page.getByRole("navigation", { name: "Tools" }).count(), 0);

    assert.equal((await listJobs).status(), 200);
    assert.deepEqual(await (await listJobs).json(), []);
    // Asked once when the shell is first drawn, not again when "" became "/docs".
    assert.equal(commands.filter((c) => c === "/ipc/take_intent").length, 1, commands.join(", "));
    // The tool page and its output folder row share one answer.
    assert.equal(commands.filter((c) => c === "/ipc/default_output_dir").length, 1, commands.join(", "));
    // The intent listener starts first, the jobs wiring last.
    assert.ok(commands.indexOf("/ipc/take_intent") < commands.indexOf("/ipc/list_jobs"), commands.join(", "));
    assert.ok(commands.includes("/events"), commands.join(", "));
    await closePage(page);
  });

  const routes = [
    { hash: "#/pdf", screen: "docs", landsOn: "#/docs" },
    { hash: "#/video", screen: "docs", landsOn: "#/docs" },
    { hash: "#/no-such-screen", screen: "docs", landsOn: "#/docs" },
    { hash: "", screen: "docs", landsOn: "#/docs" },
    { hash: "#/settings", screen: "settings", landsOn: "#/settings" },
  ];
  for (const { hash, screen, landsOn } of routes) {
    test(`the address "${hash || "(none)"}" shows ${landsOn}`, async () => {
      const page = await openPage(run.browser.context, mainUrl(hash));
      assert.equal(await screenOf(page), screen);
      await page.waitForFunction((expected) => location.hash === expected, landsOn);
      await closePage(page);
    });
  }

  test("an unknown route entered in the open window is replaced, not added to the history", async () => {
    const page = await openPage(run.browser.context, mainUrl("#/docs"));
    await screenOf(page);
    const before = await page.evaluate(() => history.length);
    await page.evaluate(() => {
      location.hash = "#/pdf";
    });
    await page.waitForFunction(() => location.hash === "#/docs");
    // The step to #/pdf is one entry; the way back from it to /docs is not a second.
    assert.equal(await page.evaluate(() => history.length), before + 1);
    await page.goBack();
    await page.waitForFunction(() => location.hash === "#/docs");
    await closePage(page);
  });

  for (const hash of ["", "#/pdf"]) {
    test(`an intent waiting at start-up is followed, also while "${hash}" is replaced`, async () => {
      await run.harness.hook("intent", { route: "/settings" });
      const page = await openPage(run.browser.context, mainUrl(hash));
      await page.waitForFunction(() => location.hash === "#/settings");
      assert.equal(await screenOf(page), "settings");
      await closePage(page);
    });
  }

  test("app://intent routes the open main window; a route the edition lacks lands on /docs", async () => {
    const page = await openPage(run.browser.context);
    // The intent listener starts before the jobs wiring, so it listens once this resolves.
    await navigateListening(page, () => page.goto(mainUrl("#/docs")));
    assert.equal(await screenOf(page), "docs");

    // The page also asks once as it starts; on a slow machine that empty answer can come
    // after the hook, so the two routed intents wait for an answer that holds one.
    const taken = (empty = false) =>
      page.waitForResponse(
        async (r) => r.url().endsWith("/ipc/take_intent") && (empty || (await r.text()) !== "null"),
      );
    let answer = taken();
    await run.harness.hook("intent", { route: "/settings" });
    assert.deepEqual(await (await answer).json(), { route: "/settings", edit: null });
    await page.waitForFunction(() => location.hash === "#/settings");
    assert.equal(await screenOf(page), "settings");

    answer = taken();
    await run.harness.hook("intent", { route: "/screenshot", edit: "/tmp/Screenshot 1.png" });
    assert.deepEqual(await (await answer).json(), { route: "/screenshot", edit: "/tmp/Screenshot 1.png" });
    await page.waitForFunction(() => location.hash === "#/docs");
    assert.equal(await screenOf(page), "docs");
    assert.equal(await page.locator("[data-screen=screenshot]").count(), 0);

    // An event whose intent was already taken changes nothing.
    answer = taken(true);
    await run.harness.hook("emit", { event: "app://intent", target: "main", payload: null });
    assert.equal(await (await answer).text(), "null");
    assert.equal(new URL(page.url()).hash, "#/docs");
    await closePage(page);
  });
});

describe("capture windows", () => {
  const views = [
    { label: "overlay-2", view: "overlay", classes: ["capture-window"], monitor: "2" },
    { label: "preview", view: "preview", classes: ["capture-window"] },
    { label: "recbar", view: "recbar", classes: ["capture-window"] },
    { label: "cursor-ring", view: "cursor-ring", classes: ["capture-window", "transparent-window"] },
  ];
  for (const { label, view, classes, monitor } of views) {
    test(`the window "${label}" shows its own view without the shell`, async () => {
      const page = await openCaptureWindow(label);
      const root = page.locator(`[data-view="${view}"]`);
      await root.waitFor({ state: "attached" });
      if (monitor) assert.equal(await root.getAttribute("data-monitor"), monitor);
      const rootClasses = await page.evaluate(() => [...document.documentElement.classList]);
      assert.deepEqual(
        rootClasses.filter((c) => c !== "dark"),
        classes,
      );
      assert.equal(await page.locator("header").count(), 0);
      await closePage(page);
    });
  }
});

describe("theme", () => {
  const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains("dark"));

  test("follows the system setting, also when it changes", async () => {
    const page = await openPage(run.browser.context);
    await page.emulateMedia({ colorScheme: "dark" });
    await page.goto(mainUrl());
    await screenOf(page);
    assert.equal(await isDark(page), true);
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const darkBackground = await background();

    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    assert.notEqual(await background(), darkBackground);
    await closePage(page);
  });

  test("a choice stored by one window reaches the other windows", async () => {
    const settings = await openPage(run.browser.context);
    const other = await openPage(run.browser.context);
    await settings.emulateMedia({ colorScheme: "light" });
    await other.emulateMedia({ colorScheme: "light" });
    await settings.goto(mainUrl("#/settings"));
    await openCaptureWindow("preview", other);
    await other.locator('[data-view="preview"]').waitFor({ state: "attached" });
    assert.equal(await isDark(other), false);

    const store = (theme) =>
      settings.evaluate(
        ([key, value]) => {
          const stored = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":0}');
          stored.state.theme = value;
          localStorage.setItem(key, JSON.stringify(stored));
        },
        [SETTINGS_KEY, theme],
      );
    await store("dark");
    await other.waitForFunction(() => document.documentElement.classList.contains("dark"));

    // "Same as the system" again: the other window follows the system, now dark.
    await other.emulateMedia({ colorScheme: "dark" });
    await store("light");
    await other.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    await store("system");
    await other.waitForFunction(() => document.documentElement.classList.contains("dark"));

    await closePage(settings);
    await closePage(other);
  });
});
