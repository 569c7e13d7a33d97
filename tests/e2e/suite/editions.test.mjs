// The suite edition's main window: every tool is in the navigation and each one's
// route shows that tool's screen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { closePage, harnessAndBrowser, openPage } from "../support.mjs";

const TOOLS = ["video", "image", "docs", "pdf", "compress", "recorder", "screenshot"];

const run = harnessAndBrowser();

test("the navigation lists every tool and each route shows its own screen", async () => {
  const page = await openPage(run.browser.context);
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
