// What the image, video, compress and recorder screen tests share: files made at
// test time, and the steps a user takes.
import { execFileSync } from "node:child_process";
import { finishedJobRows, openPage } from "../support.mjs";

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

/** Opens a screen of the suite edition once its first jobs list is in. */
export async function openScreen(context, harness, hash) {
  const page = await openPage(context);
  const listed = page.waitForResponse((r) => r.url().endsWith("/ipc/list_jobs"));
  await page.goto(`${harness.url}?label=main${hash}`);
  await page.locator(`main section[data-screen="${hash.slice(2)}"]`).waitFor();
  await listed;
  return page;
}

/** Presses Start and waits until every job row of inputs in `folder` has ended; answers their states. */
export async function startAndFinish(page, folder, count = 1) {
  await page.getByTestId("start").click();
  return finishedJobRows(page, folder, count, { error: "job-error" });
}

/** FFprobe's view of a file: its format and streams. */
export function ffprobe(path) {
  return JSON.parse(
    execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", path], { encoding: "utf8" }),
  );
}
