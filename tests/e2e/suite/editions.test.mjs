// The suite edition's main window: every tool is in the navigation and each one's
// route shows that tool's screen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answer, closePage, harnessAndBrowser, isCall, openPage } from "../support.mjs";

const TOOLS = ["video", "image", "docs", "pdf", "compress", "recorder", "screenshot"];

const run = harnessAndBrowser();

test("the navigation lists every tool and each route shows its own screen", async () => {
  const page = await openPage(run.browser.context);
  // The harness has no windows, so the browser answers for the shell's monitor list.
  const monitor = { name: null, position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
  await page.route(isCall("plugin:window|available_monitors"), (route) => answer(route, [monitor]));
  await page.goto(`${run.harness.url}?label=main#/docs`);
  const nav = page.getByRole("navigation");
  await nav.waitFor();
  const links = await nav.getByRole("link").evaluateAll((all) => all.map((a) => a.getAttribute("href")));
  assert.deepEqual(links, TOOLS.map((id) => `#/${id}`));
  for (const id of TOOLS) {
    await nav.locator(`a[href="#/${id}"]`).click();
    await page.locator(`main section[data-screen="${id}"]`).waitFor();
  }
  await closePage(page);
});

test("the settings hold the capture settings as well as the documents block", async () => {
  const page = await openPage(run.browser.context);
  await page.goto(`${run.harness.url}?label=main#/settings`);
  await page.getByTestId("capture-settings").waitFor();
  await page.getByTestId("libreoffice-panel").waitFor();
  await closePage(page);
});
