// Installing LibreOffice from the document screen through the system's software store:
// a stand-in PackageKit daemon on a private system bus paces its download, and the
// progress reaches the page through the real native side and its events.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, test } from "node:test";
import { answer, closePage, harnessPath, isCall, openPage, startBrowser, startHarness, EVENT_TIMEOUT } from "./support.mjs";

let store;
let harness;
let browser;

before(async () => {
  const program = join(dirname(harnessPath), "standin-packagekit");
  store = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: store.stdout }).once("line", resolveLine);
    store.once("error", reject);
  });
  // The harness takes the private bus as its system bus.
  process.env.DBUS_SYSTEM_BUS_ADDRESS = JSON.parse(line).address;
  harness = await startHarness();
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  const result = await harness?.stop();
  store?.stdin.end();
  assert.deepEqual(result, { code: 0, signal: null });
});

test("the install's download progress and its end reach the document screen", async () => {
  const page = await openPage(browser.context);
  // The first look finds no LibreOffice; the one after the install asks the native side.
  let looks = 0;
  await page.route(
    (url) => isCall("detect_libreoffice")(url),
    (route) => (looks++ === 0 ? answer(route, null) : route.continue()),
  );
  await page.goto(`${harness.url}?label=main#/docs`);
  const install = page.getByTestId("lo-install");
  await install.waitFor();
  // Every state the progress box passes through, as the page draws it.
  await page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => {
      const box = document.querySelector('[data-testid="lo-progress"]');
      if (!box) return;
      const entry = `${box.querySelector('[role="progressbar"]').getAttribute("aria-valuenow")} ${box.innerText.trim()}`;
      if (window.progressSeen.at(-1) !== entry) window.progressSeen.push(entry);
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await install.click();

  const status = page.locator('[data-testid="lo-status"][data-found="true"]');
  await status.waitFor({ timeout: EVENT_TIMEOUT });
  assert.equal(await status.innerText(), "LibreOffice is installed.");
  assert.equal(await page.getByTestId("lo-progress").count(), 0);
  // The daemon's steps each show: a third, two thirds and all of its 3000 bytes, then the install.
  const seen = await page.evaluate(() => window.progressSeen);
  for (const step of [/^33 Downloading LibreOffice… .+ of .+$/, /^67 Downloading/, /^100 Downloading LibreOffice… (.+) of \1$/, /^100 Installing… the system may ask/])
    assert.ok(seen.some((entry) => step.test(entry)), `${step} among ${JSON.stringify(seen)}`);
  await closePage(page);
});
