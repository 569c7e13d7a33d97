// The suite edition's main window: every tool is in the navigation and each one's
// route shows that tool's screen, while the document converter shows only its own.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { closePage, openPage, startBrowser, startHarness } from "../support.mjs";

const TOOLS = ["video", "image", "docs", "pdf", "compress", "recorder", "screenshot"];

let harness;
let browser;

before(async () => {
  harness = await startHarness();
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  assert.deepEqual(await harness?.stop(), { code: 0, signal: null });
});

test("the navigation lists every tool and each route shows its own screen", async () => {
  const page = await openPage(browser.context);
  await page.goto(`${harness.url}?label=main#/docs`);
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
