// The screen recorder and the recording editor in Chromium: the editor against
// the real native side (timeline, export job, the file it writes), and the
// set-up with its native answers and events stood in for.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { answer, closePage, isCall, openPage, startBrowser, startHarness } from "../support.mjs";

// An export encodes with FFmpeg; give it room on a busy machine.
const JOB_TIMEOUT = 120_000;
const CLIP_SECONDS = 6;
const ONE_MONITOR = [{ name: null, position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 }];

let harness;
let browser;
let work;
let clip;

before(async () => {
  process.env.RUVO_BIN_DIR ??= fileURLToPath(new URL("../../../build/programs", import.meta.url));
  harness = await startHarness();
  browser = await startBrowser();
  // The harness has no windows, so the browser answers for the shell's monitor list.
  await browser.context.route(isCall("plugin:window|available_monitors"), (route) => answer(route, ONE_MONITOR));
  work = mkdtempSync(join(tmpdir(), "ruvo-e2e-recorder-"));
  clip = join(work, "clip.mp4");
  // A short video with sound, made the way a recording is: H.264 and AAC in MP4.
  execFileSync("ffmpeg", [
    "-v", "error",
    "-f", "lavfi", "-i", `testsrc=size=320x240:rate=30:duration=${CLIP_SECONDS}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${CLIP_SECONDS}`,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip,
  ]);
});

after(async () => {
  await browser?.close();
  const result = await harness?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
  assert.deepEqual(result, { code: 0, signal: null });
});

function mediaSeconds(path) {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path]);
  return Number(String(out).trim());
}

/** The recorder screen, with outputs going to `outputDir` when one is given. */
async function openRecorder(outputDir) {
  const page = await openPage(browser.context);
  if (outputDir) {
    await page.addInitScript((dir) => {
      localStorage.setItem("ruvo-settings", JSON.stringify({ state: { outputDir: dir }, version: 0 }));
    }, outputDir);
  }
  await page.goto(`${harness.url}?label=main#/recorder`);
  await page.locator('main section[data-screen="recorder"]').waitFor();
  return page;
}

/** Takes the browser's report of the failed calls a test provoked off the page's complaints. */
function expectFailedCalls(page, count) {
  const failed = page.problems.filter((p) => p.includes("the server responded with a status of 500"));
  assert.equal(failed.length, count, page.problems.join("\n"));
  page.problems.splice(0, page.problems.length, ...page.problems.filter((p) => !failed.includes(p)));
}

/** Moves the editor's playhead to a whole second with the arrow keys. */
async function playheadTo(page, seconds) {
  const slider = page.getByRole("slider", { name: "Edit recording" });
  await slider.focus();
  for (let i = 0; i < CLIP_SECONDS; i++) await slider.press("ArrowLeft");
  for (let i = 0; i < seconds; i++) await slider.press("ArrowRight");
  assert.equal(await slider.getAttribute("aria-valuenow"), String(seconds));
}

describe("recording editor", () => {
  test("splits a video, deletes a part and exports the rest as an edited MP4", async () => {
    const out = join(work, "out");
    mkdirSync(out);
    await harness.hook("allow-asset", { path: clip });
    const page = await openRecorder(out);
    await harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    const editor = page.getByRole("region", { name: "Edit recording" });
    await editor.getByRole("heading", { name: "clip.mp4" }).waitFor({ timeout: 30_000 });
    const parts = editor.getByTestId("timeline-part");
    assert.equal(await parts.count(), 1);
    await page.getByTestId("waveform").waitFor();

    // One part: it can be selected but not deleted.
    await parts.first().click();
    assert.equal(await page.getByRole("button", { name: "Delete part" }).isDisabled(), true);

    await playheadTo(page, 2);
    await page.getByRole("button", { name: "Split at playhead" }).click();
    await playheadTo(page, 4);
    await page.getByRole("button", { name: "Split at playhead" }).click();
    assert.deepEqual(await parts.evaluateAll((all) => all.map((p) => p.getAttribute("aria-label"))), [
      "0:00–0:02",
      "0:02–0:04",
      "0:04–0:06",
    ]);
    await page.getByRole("button", { name: "0:02–0:04" }).click();
    await page.getByRole("button", { name: "Delete part" }).click();
    assert.equal(await parts.count(), 2);
    assert.equal(await page.getByTestId("editor-summary").textContent(), "2 parts · exported length 0:04");

    await page.getByRole("button", { name: "Export MP4" }).click();
    const row = editor.getByTestId("job-row");
    await row.and(page.locator('[data-state="done"], [data-state="failed"]')).waitFor({ timeout: JOB_TIMEOUT });
    assert.equal(await row.getAttribute("data-state"), "done", await row.textContent());

    const edited = join(out, "clip (edited).mp4");
    assert.ok(existsSync(edited), "the edit is saved beside no other name");
    assert.ok(Math.abs(mediaSeconds(edited) - 4) < 0.3, `exported length ${mediaSeconds(edited)}`);
    await closePage(page);
  });

  test("a file that is not a video shows why and offers the way back", async () => {
    const page = await openRecorder();
    await harness.hook("dialog", { answer: [join(work, "missing.mp4")] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    await page.getByTestId("editor-error").waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "New recording" }).waitFor();
    expectFailedCalls(page, 1);
    await closePage(page);
  });
});
