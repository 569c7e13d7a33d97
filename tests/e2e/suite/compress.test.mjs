// The compress screen in Chromium against the real native side: estimates
// beside the listed clip, asked once per pause in typing, and a real
// compression that ends with its file and result line.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { chooseOutputFolder, closePage, freshFolder, harnessAndBrowser, pickFiles } from "../support.mjs";
import { ffprobe, lavfiClip, openScreen, startAndFinish } from "./media.mjs";

let clip;
let roomy;
const run = harnessAndBrowser({
  folder: "ruvo-e2e-compress-",
  async prepare() {
    clip = lavfiClip(join(run.work, "clip.mp4"));
    // Noise stored nearly losslessly: far more bits than any quality level spends.
    // In a folder of its own, so that its job row is told apart from the clip's.
    mkdirSync(join(run.work, "roomy"));
    roomy = join(run.work, "roomy", "roomy.mp4");
    execFileSync("ffmpeg", [
      "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
      "-vf", "noise=alls=30:allf=t", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "10", roomy,
    ]);
  },
});

const KEPT = / · already smaller than this would make it; kept as (it is|it was)$/;

/** Records the options of every estimate the page asks for. */
function recordEstimates(page) {
  const asked = [];
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === "/ipc/estimate_compress") asked.push(JSON.parse(request.postData()).options);
  });
  return asked;
}

describe("compress screen", () => {
  test("typing a size quickly asks for one estimate, after the last keystroke", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/compress");
    const asked = recordEstimates(page);
    await pickFiles(page, run.harness, [clip]);
    const estimate = page.getByTestId("compress-estimate");
    await estimate.waitFor();
    // The short clip is far under the preset size: it will be kept as it is.
    assert.match(await estimate.innerText(), KEPT);
    assert.equal(asked.length, 1);

    const field = page.getByTestId("compress-mb");
    await field.fill("");
    await field.pressSequentially("100", { delay: 40 });
    await page.waitForTimeout(900);
    assert.deepEqual(asked.slice(1), [{ mode: { kind: "target", mb: 100 }, audioKbps: 128 }]);

    // An invalid size asks nothing, blocks Start and says why.
    await field.fill("0.4");
    await page.waitForTimeout(600);
    assert.equal(asked.length, 2);
    assert.equal(await page.getByTestId("compress-error").innerText(), "Enter a size between 0.5 and 100000 MB.");
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await closePage(page);
  });

  test("a file that is no video gets a short red note in its own row; Start stays open", async () => {
    const notes = join(run.work, "notes.txt");
    writeFileSync(notes, "not a video\n");
    const page = await openScreen(run.browser.context, run.harness, "#/compress");
    await pickFiles(page, run.harness, [notes, clip]);
    const rows = page.getByTestId("file-list").locator("li");
    const failed = rows.filter({ hasText: "notes.txt" }).getByTestId("compress-estimate");
    await failed.waitFor();
    await rows.filter({ hasText: "clip.mp4" }).getByTestId("compress-estimate").waitFor();
    assert.ok((await failed.innerText()).length <= 60);
    assert.ok((await failed.getAttribute("title")).length > 0);
    assert.match(await failed.getAttribute("class"), /text-danger/);
    assert.equal(await page.getByTestId("start").isDisabled(), false);
    // The refused estimate is a failed call, which the browser logs; nothing else may complain.
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });

  test("a preset press and its look", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/compress");
    const whatsapp = page.getByRole("button", { name: "WhatsApp" });
    assert.equal(await whatsapp.getAttribute("aria-pressed"), "false");
    await whatsapp.click();
    assert.equal(await whatsapp.getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByTestId("compress-mb").inputValue(), "15");
    assert.equal(await page.getByTestId("compress-height").inputValue(), "720");
    await page.getByTestId("compress-codec").selectOption("av1");
    assert.equal(await whatsapp.getAttribute("aria-pressed"), "true");
    await page.getByTestId("compress-audio").selectOption("128");
    assert.equal(await whatsapp.getAttribute("aria-pressed"), "false");
    await closePage(page);
  });

  test("a file already smaller than the setting makes it is kept as it was, as its estimate said", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/compress");
    const out = freshFolder(run.work, "kept");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [clip]);
    await page.getByTestId("compress-mb").fill("25");
    await page.getByTestId("compress-estimate").getByText(KEPT).waitFor();
    const [row] = await startAndFinish(page, run.work);
    assert.deepEqual(row, { state: "done", error: null });
    const output = join(out, "clip (compressed).mp4");
    assert.ok(readFileSync(output).equals(readFileSync(clip)), "the output holds the input's bytes");
    const result = page.locator("li", { hasText: "clip.mp4" }).getByTestId("compress-result");
    assert.match(await result.innerText(), KEPT);
    await closePage(page);
  });

  test("a compress job reaches Done with its MP4 and shows the size it saved", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/compress");
    const out = freshFolder(run.work, "out");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [roomy]);
    await page.getByTestId("compress-mode").selectOption("quality");
    await page.getByRole("button", { name: "Small" }).click();
    await page.getByTestId("compress-estimate").getByText(/^≈ \d+(\.\d)? (B|KB|MB)$/).waitFor();
    const [row] = await startAndFinish(page, join(run.work, "roomy"));
    assert.deepEqual(row, { state: "done", error: null });
    const output = join(out, "roomy (compressed).mp4");
    assert.ok(existsSync(output), "the compressed file is in the output folder");
    const probed = ffprobe(output);
    assert.equal(probed.streams.find((s) => s.codec_type === "video").codec_name, "h264");
    const result = page.locator("li", { hasText: "roomy.mp4" }).getByTestId("compress-result");
    assert.match(await result.innerText(), /^\d+(\.\d)? (B|KB|MB) · \d+% smaller$/);
    await closePage(page);
  });
});
