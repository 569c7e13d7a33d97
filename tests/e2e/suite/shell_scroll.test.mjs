// The main window's shell in Chromium against the real native side: the header and
// the sidebar stay where they are while a screen's content scrolls, and every screen,
// and every page opened from a card, starts at its top.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, test } from "node:test";
import { chooseOutputFolder, closePage, freshFolder, harnessAndBrowser, pickFiles } from "../support.mjs";
import { openScreen, startAndFinish } from "./media.mjs";

const run = harnessAndBrowser({ folder: "ruvo-e2e-shell-scroll-" });

/** Where the header and the sidebar are, and how far the page and the content are scrolled. */
function layout(page) {
  return page.evaluate(() => ({
    pageScroll: document.scrollingElement.scrollTop,
    pageTaller: document.scrollingElement.scrollHeight > window.innerHeight,
    headerTop: document.querySelector("header").getBoundingClientRect().top,
    navTop: document.querySelector("nav").getBoundingClientRect().top,
    contentScroll: document.querySelector("main").scrollTop,
  }));
}

async function wheelOver(page, selector, times = 15) {
  const box = await page.locator(selector).first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height / 2, 200));
  for (let i = 0; i < times; i++) await page.mouse.wheel(0, 600);
}

/** Waits until the content area has been scrolled by the wheel. */
async function scrolledDown(page) {
  await page.waitForFunction(() => document.querySelector("main").scrollTop > 0);
}

describe("main window shell", () => {
  test("after Start, the wheel scrolls only the screen's content, and a new screen starts at its top", async () => {
    const folder = join(run.work, "in");
    freshFolder(run.work, "in");
    const out = freshFolder(run.work, "out");
    const picture = join(folder, "picture.png");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=1", "-frames:v", "1", picture]);

    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await page.setViewportSize({ width: 1000, height: 520 });
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [picture]);
    const [row] = await startAndFinish(page, folder);
    assert.equal(row.state, "done");

    await wheelOver(page, "main");
    await scrolledDown(page);
    await wheelOver(page, "nav");
    await wheelOver(page, "header");
    const after = await layout(page);
    assert.deepEqual(
      { pageScroll: after.pageScroll, pageTaller: after.pageTaller, headerTop: after.headerTop },
      { pageScroll: 0, pageTaller: false, headerTop: 0 },
    );
    assert.ok(after.navTop > 0, "the sidebar stays below the header");

    // The content stays scrolled down; the next screen opens at its top.
    await page.locator('nav a[href="#/video"]').click();
    await page.locator('main section[data-screen="video"]').waitFor();
    assert.equal((await layout(page)).contentScroll, 0);
    await closePage(page);
  });

  test("a card low in the PDF screen's grid opens its page at the top", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/pdf");
    await page.setViewportSize({ width: 1000, height: 520 });
    const lastCard = page.locator("button[data-op]").last();
    await lastCard.scrollIntoViewIfNeeded();
    await scrolledDown(page);
    await lastCard.click();
    await page.locator("[data-op-page]").waitFor();
    assert.equal((await layout(page)).contentScroll, 0);
    await closePage(page);
  });
});
