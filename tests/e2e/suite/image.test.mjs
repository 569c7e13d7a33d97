// The image screen in Chromium against the real native side: a crop drawn by
// dragging on the preview with the Email preset, and pictures combined into
// one PDF by one job.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { chooseOutputFolder, closePage, freshFolder, harnessAndBrowser, pickFiles } from "../support.mjs";
import { openScreen, startAndFinish } from "./media.mjs";

const run = harnessAndBrowser({ folder: "ruvo-e2e-image-" });

/** A test pattern picture made by FFmpeg, in a folder of the test's own. */
function picture(folder, name, size) {
  mkdirSync(join(run.work, folder), { recursive: true });
  const path = join(run.work, folder, name);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc=size=${size}:rate=1`, "-frames:v", "1", path]);
  return path;
}

function identify(path) {
  const [width, height, format] = execFileSync("identify", ["-format", "%w %h %m", path], { encoding: "utf8" }).split(" ");
  return { width: Number(width), height: Number(height), format };
}

/** The options of the page's next `enqueue_jobs` call. */
function nextEnqueued(page) {
  return page.waitForRequest((r) => new URL(r.url()).pathname === "/ipc/enqueue_jobs").then((r) => JSON.parse(r.postData()));
}

describe("image screen", () => {
  test("the Email preset with a crop drawn on the preview gives the cropped, capped JPG", async () => {
    const source = picture("crop", "photo.png", "2000x1500");
    const out = freshFolder(run.work, "crop-out");
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [source]);

    const email = page.getByRole("button", { name: "Email (JPG, max 1600px)" });
    await email.click();
    assert.equal(await email.getAttribute("aria-pressed"), "true");
    await page.getByRole("button", { name: "Crop", exact: true }).click();

    const preview = page.getByTestId("crop-preview").locator("img").first();
    await preview.waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="crop-preview"] img')?.naturalWidth > 0);
    await preview.scrollIntoViewIfNeeded();
    const shown = await preview.boundingBox();
    // From 5 % across and 10 % down to 95 % across and 90 % down of the shown picture.
    await page.mouse.move(shown.x + shown.width * 0.05, shown.y + shown.height * 0.1);
    await page.mouse.down();
    await page.mouse.move(shown.x + shown.width * 0.5, shown.y + shown.height * 0.5, { steps: 4 });
    await page.mouse.move(shown.x + shown.width * 0.95, shown.y + shown.height * 0.9, { steps: 4 });
    await page.mouse.up();

    const sent = nextEnqueued(page);
    const [row] = await startAndFinish(page, join(run.work, "crop"));
    assert.deepEqual(row, { state: "done", error: null });
    const { options } = await sent;
    assert.equal(options.format, "jpg");
    assert.deepEqual(options.resize, { mode: "max", width: 1600, height: 1600 });
    for (const [key, want] of Object.entries({ x: 0.05, y: 0.1, w: 0.9, h: 0.8 })) {
      assert.ok(Math.abs(options.crop[key] - want) < 0.01, `crop ${key} ${options.crop[key]} is near ${want}`);
    }

    // The cut of 1800 × 1200 pixels, then fitted within 1600 × 1600.
    const [name] = readdirSync(out);
    assert.equal(name, "photo.jpg");
    const made = identify(join(out, name));
    assert.equal(made.format, "JPEG");
    const cut = { width: options.crop.w * 2000, height: options.crop.h * 1500 };
    const scale = Math.min(1, 1600 / cut.width, 1600 / cut.height);
    assert.ok(Math.abs(made.width - cut.width * scale) <= 2, `width ${made.width}`);
    assert.ok(Math.abs(made.height - cut.height * scale) <= 2, `height ${made.height}`);
    assert.equal(made.width, 1600);
    await closePage(page);
  });

  test("three pictures combined into one PDF are one job", async () => {
    const pictures = ["a", "b", "c"].map((name, i) => picture("three", `${name}.png`, ["320x240", "240x320", "200x200"][i]));
    const out = freshFolder(run.work, "pdf-out");
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, pictures);
    await page.getByTestId("image-format").selectOption("pdf");
    await page.getByTestId("image-pdf-mode").selectOption("combined");

    const sent = nextEnqueued(page);
    const rows = await startAndFinish(page, join(run.work, "three"), 1);
    assert.deepEqual(rows, [{ state: "done", error: null }]);
    assert.deepEqual((await sent).inputs, pictures);
    const made = readdirSync(out);
    assert.equal(made.length, 1);
    const info = execFileSync("pdfinfo", [join(out, made[0])], { encoding: "utf8" });
    assert.match(info, /^Pages:\s+3$/m);
    // The one job is listed as all three pictures, and as what it made.
    const row = page.getByTestId("job-row").filter({ hasText: "a.png and 2 more" });
    assert.equal(await row.getByTestId("job-operation").innerText(), "PDF");
    await closePage(page);
  });

  test("the crop preview faces as the turned output will, and a box drawn on it crops the picture as loaded", async () => {
    const source = picture("turned", "wide.png", "320x240");
    const out = freshFolder(run.work, "turned-out");
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await chooseOutputFolder(page, run.harness, out);
    await pickFiles(page, run.harness, [source]);
    await page.getByTestId("image-format").selectOption("png");
    await page.getByRole("button", { name: "Turn right" }).click();
    await page.getByRole("button", { name: "Crop", exact: true }).click();

    await page.waitForFunction(() => document.querySelector('[data-testid="crop-preview"] img')?.naturalWidth > 0);
    const preview = page.getByTestId("crop-preview").locator("img").first();
    const size = await preview.evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(size, [240, 320]);

    // The top quarter of the turned preview is the left quarter of the picture as loaded.
    await preview.scrollIntoViewIfNeeded();
    const shown = await preview.boundingBox();
    await page.mouse.move(shown.x + 1, shown.y + 1);
    await page.mouse.down();
    await page.mouse.move(shown.x + shown.width / 2, shown.y + shown.height / 8, { steps: 4 });
    await page.mouse.move(shown.x + shown.width - 1, shown.y + shown.height / 4, { steps: 4 });
    await page.mouse.up();

    const sent = nextEnqueued(page);
    const [row] = await startAndFinish(page, join(run.work, "turned"));
    assert.deepEqual(row, { state: "done", error: null });
    const { options } = await sent;
    assert.equal(options.rotate, 90);
    for (const [key, want] of Object.entries({ x: 0, y: 0, w: 0.25, h: 1 })) {
      assert.ok(Math.abs(options.crop[key] - want) < 0.02, `crop ${key} ${options.crop[key]} is near ${want}`);
    }
    // 80 × 240 pixels cut from the left, then turned: 240 wide and 80 high.
    const made = identify(join(out, "wide.png"));
    assert.ok(Math.abs(made.width - 240) <= 3 && Math.abs(made.height - 80) <= 3, `${made.width} × ${made.height}`);
    await closePage(page);
  });

  test("the white colour swatches are framed on the white form", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await page.getByTestId("image-format").selectOption("jpg");
    await page.getByTestId("watermark-kind").selectOption("text");
    for (const name of ["Background", "Text colour"]) {
      const swatch = page.getByLabel(name, { exact: true });
      assert.equal(await swatch.inputValue(), "#ffffff");
      const frame = await swatch.evaluate((el) => {
        const style = getComputedStyle(el);
        return { width: style.borderTopWidth, colour: style.borderTopColor, form: getComputedStyle(document.body).backgroundColor };
      });
      assert.notEqual(frame.width, "0px", `${name} has a border`);
      assert.notEqual(frame.colour, frame.form, `${name}'s border stands out from the form`);
    }
    await closePage(page);
  });

  test("the rename example and the turn note", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    await page.getByTestId("rename-on").check();
    assert.match(await page.getByTestId("rename-example").innerText(), /Example: IMG_2041-01$/);
    await page.getByRole("button", { name: "Turn left" }).click();
    assert.equal(await page.getByTestId("image-turned").innerText(), "Turned 270°");
    await page.getByTestId("rename-pattern").fill("  ");
    await pickFiles(page, run.harness, [picture("rename", "d.png", "64x64")]);
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await closePage(page);
  });
});
