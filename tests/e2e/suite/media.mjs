// What the image, video and compress screen tests share: a harness and browser
// for the suite edition, files made at test time, and the steps a user takes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { openPage } from "../support.mjs";

// A real encode on a busy machine.
export const JOB_TIMEOUT = 120_000;

/** A short clip made by FFmpeg's own test sources: picture and a tone. */
export function lavfiClip(path, { seconds = 2, size = "320x240", rate = 25 } = {}) {
  execFileSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `testsrc=size=${size}:rate=${rate}:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path,
  ]);
  return path;
}

export function freshFolder(parent, name) {
  const dir = join(parent, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  return dir;
}

/** Opens a screen of the suite edition once its first jobs list is in. */
export async function openScreen(context, harness, hash) {
  const page = await openPage(context);
  const listed = page.waitForResponse((r) => r.url().endsWith("/ipc/list_jobs"));
  await page.goto(`${harness.url}?label=main${hash}`);
  await page.locator(`main section[data-screen="${hash.slice(2)}"]`).waitFor();
  await listed;
  return page;
}

/** Picks files through "Browse files", answering the dialog on the page's behalf. */
export async function pickFiles(page, harness, paths) {
  await harness.hook("dialog", { answer: paths });
  const expanded = page.waitForResponse((r) => r.url().endsWith("/ipc/expand_inputs"));
  await page.getByRole("button", { name: "Browse files" }).click();
  await expanded;
  await page.getByTestId("file-list").getByTestId("file-name").first().waitFor();
}

export async function chooseOutputFolder(page, harness, dir) {
  await harness.hook("dialog", { answer: dir });
  await page.getByRole("button", { name: "Change" }).click();
  await page.getByTestId("output-folder-path").getByText(dir, { exact: true }).waitFor();
}

/** Presses Start and waits until every job row of inputs in `folder` has ended; answers their states. */
export async function startAndFinish(page, folder, count = 1) {
  await page.getByTestId("start").click();
  const rows = () =>
    page.getByTestId("job-row").evaluateAll(
      (all, dir) =>
        all
          .filter((r) => r.querySelector("span[title]").title.startsWith(`${dir}/`))
          .map((r) => ({ state: r.dataset.state, error: r.querySelector('[data-testid="job-error"]')?.textContent ?? null })),
      folder,
    );
  const deadline = Date.now() + JOB_TIMEOUT;
  for (;;) {
    const now = await rows();
    if (now.length === count && now.every((r) => ["done", "failed", "cancelled"].includes(r.state))) return now;
    if (Date.now() > deadline) assert.fail(`job rows did not finish: ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** FFprobe's view of a file: its format and streams. */
export function ffprobe(path) {
  return JSON.parse(
    execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", path], { encoding: "utf8" }),
  );
}
