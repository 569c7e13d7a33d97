// The video screen in Chromium against the real native side: the probe line of
// a clip, the trim checks, and a real trim that ends with its file.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { chooseOutputFolder, closePage, freshFolder, harnessAndBrowser, pickFiles } from "../support.mjs";
import { ffprobe, lavfiClip, openScreen, startAndFinish } from "./media.mjs";

let clip;
const run = harnessAndBrowser({
  folder: "ruvo-e2e-video-",
  async prepare() {
    mkdirSync(join(run.work, "in"));
    clip = lavfiClip(join(run.work, "in", "clip.mp4"), { seconds: 4, size: "320x240", rate: 25 });
    writeFileSync(join(run.work, "in", "notes.txt"), "not a video\n");
  },
});

/** The probe line of each listed file, by name, once every row has one. */
async function probeLines(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="media-detail"]').length === n, count);
  return page.getByTestId("file-list").locator("li").evaluateAll((rows) =>
    Object.fromEntries(
      rows.map((r) => [r.querySelector('[data-testid="file-name"]').textContent, r.querySelector('[data-testid="media-detail"]').textContent]),
    ),
  );
}

describe("video screen", () => {
  test("each listed file shows its probe line; a file that is no media says so", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/video");
    await pickFiles(page, run.harness, [clip, join(run.work, "in", "notes.txt")]);
    const lines = await probeLines(page, 2);
    assert.match(lines["clip.mp4"], /^0:04 · 320×240 h264 25 fps · aac · \d+(\.\d)? KB$/);
    assert.equal(lines["notes.txt"], "Not a media file");
    // The refused probe is a failed call, which the browser logs; nothing else may complain.
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });

  test("the trim fields check their times", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/video");
    const start = page.getByTestId("trim-start");
    await start.fill("1:2:3:4");
    assert.equal(await start.getAttribute("aria-invalid"), "true");
    assert.equal(await page.getByTestId("video-error").innerText(), "Enter times like 1:30 or 90.");
    await start.fill("2:00");
    await page.getByTestId("trim-end").fill("1:00");
    assert.equal(await page.getByTestId("video-error").innerText(), "The end time must be after the start time.");
    await page.getByTestId("trim-end").fill("");
    assert.equal(await page.getByTestId("video-error").count(), 0);
    await closePage(page);
  });

  test("MP3 keeps only the sound settings, even after the sound was removed for video", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/video");
    await page.getByTestId("video-remove-audio").check();
    assert.equal(await page.getByTestId("video-audio").count(), 0);
    await page.getByTestId("video-format").selectOption("mp3");
    for (const hidden of ["video-resolution", "video-fps", "video-quality", "video-remove-audio", "video-codec"]) {
      assert.equal(await page.getByTestId(hidden).count(), 0, `${hidden} is hidden`);
    }
    assert.equal(await page.getByTestId("video-audio").count(), 1);
    assert.equal(await page.getByText("Only the audio track is saved.").count(), 1);
    await closePage(page);
  });

  test("a trim job reaches Done with the cut clip", async () => {
    const out = freshFolder(run.work, "out");
    const page = await openScreen(run.browser.context, run.harness, "#/video");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [clip]);
    await page.getByTestId("trim-start").fill("1");
    await page.getByTestId("trim-end").fill("0:03");
    const sent = page.waitForRequest((r) => new URL(r.url()).pathname === "/ipc/enqueue_jobs").then((r) => JSON.parse(r.postData()));
    const [row] = await startAndFinish(page, join(run.work, "in"));
    assert.deepEqual(row, { state: "done", error: null });
    assert.deepEqual((await sent).options.trim, { start: 1, end: 3 });
    const output = join(out, "clip.mp4");
    assert.ok(existsSync(output), "the trimmed clip is in the output folder");
    const duration = Number(ffprobe(output).format.duration);
    assert.ok(Math.abs(duration - 2) < 0.3, `the clip lasts about 2 s, not ${duration}`);
    await closePage(page);
  });
});
