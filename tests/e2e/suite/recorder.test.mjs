// The screen recorder and the recording editor in Chromium: the editor against
// the real native side (timeline, export job, the file it writes), and the
// set-up with its native answers and events stood in for.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, test } from "node:test";
import { JOB_TIMEOUT, answer, closePage, gotoListening, harnessAndBrowser, isCall, openPage, EVENT_TIMEOUT } from "../support.mjs";
import { lavfiClip } from "./media.mjs";

const CLIP_SECONDS = 6;
const ONE_MONITOR = [{ name: null, position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 }];

process.env.RUVO_BIN_DIR ??= fileURLToPath(new URL("../../../build/programs", import.meta.url));
let clip;
const run = harnessAndBrowser({
  folder: "ruvo-e2e-recorder-",
  async prepare() {
    // The harness has no windows, so the browser answers for the shell's monitor list.
    await run.browser.context.route(isCall("plugin:window|available_monitors"), (route) => answer(route, ONE_MONITOR));
    // A short video with sound, made the way a recording is: H.264 and AAC in MP4.
    clip = lavfiClip(join(run.work, "clip.mp4"), { seconds: CLIP_SECONDS, rate: 30 });
  },
});

function mediaSeconds(path) {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path]);
  return Number(String(out).trim());
}

/** The recorder screen, with outputs going to `outputDir` when one is given. */
async function openRecorder(outputDir) {
  const page = await openPage(run.browser.context);
  if (outputDir) {
    await page.addInitScript((dir) => {
      localStorage.setItem("ruvo-settings", JSON.stringify({ state: { outputDir: dir }, version: 0 }));
    }, outputDir);
  }
  await page.goto(`${run.harness.url}?label=main#/recorder`);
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

/** Splits the editor's timeline at each of the whole seconds given, in turn. */
async function splitAt(page, ...seconds) {
  for (const second of seconds) {
    await playheadTo(page, second);
    await page.getByRole("button", { name: "Split at playhead" }).click();
  }
}

describe("recording editor", () => {
  test("splits a video, deletes a part and exports the rest with an opening card as an edited MP4", async () => {
    const out = join(run.work, "out");
    mkdirSync(out);
    await run.harness.hook("allow-asset", { path: clip });
    const page = await openRecorder(out);
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    const editor = page.getByRole("region", { name: "Edit recording" });
    await editor.getByRole("heading", { name: "clip.mp4" }).waitFor({ timeout: EVENT_TIMEOUT });
    const parts = editor.getByTestId("timeline-part");
    assert.equal(await parts.count(), 1);
    await page.getByTestId("waveform").waitFor();

    // One part: it can be selected but not deleted.
    await parts.first().click();
    assert.equal(await page.getByRole("button", { name: "Delete part" }).isDisabled(), true);

    await splitAt(page, 2, 4);
    assert.deepEqual(await parts.evaluateAll((all) => all.map((p) => p.getAttribute("aria-label"))), [
      "0:00–0:02",
      "0:02–0:04",
      "0:04–0:06",
    ]);
    await page.getByRole("button", { name: "0:02–0:04" }).click();
    await page.getByRole("button", { name: "Delete part" }).click();
    assert.equal(await parts.count(), 2);
    assert.equal(await page.getByTestId("editor-summary").textContent(), "2 parts · exported length 0:04");

    await page.getByRole("textbox", { name: "Opening card" }).fill("Merging PDFs\nstep by step");
    await page.getByRole("spinbutton", { name: "Seconds each" }).fill("1");
    // The figure counts the card the export will begin with.
    assert.equal(await page.getByTestId("editor-summary").textContent(), "2 parts · exported length 0:05");
    await page.getByRole("button", { name: "Export MP4" }).click();
    const row = editor.getByTestId("job-row");
    await row.and(page.locator('[data-state="done"], [data-state="failed"]')).waitFor({ timeout: JOB_TIMEOUT });
    assert.equal(await row.getAttribute("data-state"), "done", await row.textContent());

    const edited = join(out, "clip (edited).mp4");
    assert.ok(existsSync(edited), "the edit is saved beside no other name");
    // Two seconds, then two more after the deleted part, after a one-second card.
    assert.ok(Math.abs(mediaSeconds(edited) - 5) < 0.3, `exported length ${mediaSeconds(edited)}`);
    await closePage(page);
  });

  test("a click on the timeline moves the playhead and the video there, also on the whole-length part", async () => {
    await run.harness.hook("allow-asset", { path: clip });
    const page = await openRecorder();
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    const part = page.getByRole("region", { name: "Edit recording" }).getByTestId("timeline-part");
    await part.waitFor({ timeout: EVENT_TIMEOUT });
    const video = page.getByTestId("editor-video");
    await video.evaluate((v) => v.readyState >= 1 || new Promise((r) => v.addEventListener("loadedmetadata", r, { once: true })));

    // Playwright clicks the middle of the part, here the middle of the recording.
    await part.click();
    assert.equal(await part.getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByRole("slider", { name: "Edit recording" }).getAttribute("aria-valuenow"), "3");
    await page.waitForFunction(() => Math.abs(document.querySelector('[data-testid="editor-video"]').currentTime - 3) < 0.2, null, {
      timeout: EVENT_TIMEOUT,
    });
    await closePage(page);
  });

  test("playback skips what was deleted and pauses after the last part", async () => {
    await run.harness.hook("allow-asset", { path: clip });
    const page = await openRecorder();
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    await page.getByRole("region", { name: "Edit recording" }).getByTestId("timeline-part").waitFor({ timeout: EVENT_TIMEOUT });
    // Keep 2 s to 4 s only.
    await splitAt(page, 2, 4);
    for (const part of ["0:00–0:02", "0:04–0:06"]) {
      await page.getByRole("button", { name: part }).click();
      await page.getByRole("button", { name: "Delete part" }).click();
    }
    const video = page.getByTestId("editor-video");
    await video.evaluate((v) => v.readyState >= 1 || new Promise((r) => v.addEventListener("loadedmetadata", r, { once: true })));
    await video.evaluate((v) => {
      v.currentTime = 0;
      return v.play();
    });
    const started = await video.evaluate(
      (v) => new Promise((r) => v.addEventListener("timeupdate", () => r(v.currentTime), { once: true })),
    );
    assert.ok(started >= 2, `playback starts at the kept part, not at ${started}`);
    await page.waitForFunction(() => document.querySelector('[data-testid="editor-video"]').paused, null, { timeout: EVENT_TIMEOUT });
    const end = await video.evaluate((v) => v.currentTime);
    assert.ok(end >= 3.5 && end < 4.6, `playback pauses at the kept part's end, not at ${end}`);
    await closePage(page);
  });

  test("the recording plays from its file, which the page never reads itself", async () => {
    await run.harness.hook("allow-asset", { path: clip });
    const page = await openRecorder();
    // The player asks for the byte ranges it shows; a read by the page's own scripts
    // would hold the whole file before the first frame.
    const pageReads = [];
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === "/asset" && request.resourceType() !== "media") pageReads.push(request.resourceType());
    });
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    const video = page.getByTestId("editor-video");
    await video.waitFor({ timeout: EVENT_TIMEOUT });
    assert.equal(await video.evaluate((v) => new URL(v.getAttribute("src") ?? "blank:", location.href).pathname), "/asset");
    await video.evaluate((v) => v.play());
    await page.waitForFunction(() => document.querySelector('[data-testid="editor-video"]').currentTime > 0.5, null, {
      timeout: EVENT_TIMEOUT,
    });
    assert.deepEqual(pageReads, []);
    await closePage(page);
  });

  test("a playing video draws again only the playhead, its clock and the timeline's value, and asks for no timeline", async () => {
    await run.harness.hook("allow-asset", { path: clip });
    const page = await openRecorder();
    const timelineCalls = [];
    page.on("request", (request) => {
      if (isCall("recorder_timeline")(request.url())) timelineCalls.push(request.url());
    });
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    const video = page.getByTestId("editor-video");
    await video.waitFor({ timeout: EVENT_TIMEOUT });
    await video.evaluate((v) => v.readyState >= 1 || new Promise((r) => v.addEventListener("loadedmetadata", r, { once: true })));

    // React keeps on each element the props it last drew it with: a new object there
    // means the element was drawn again.
    await page.evaluate(() => {
      window.propsOf = (element) => element[Object.keys(element).find((key) => key.startsWith("__reactProps$"))];
      const editor = document.querySelector('[data-testid="recording-editor"]');
      window.drawnBefore = new Map([editor, ...editor.querySelectorAll("*")].map((element) => [element, window.propsOf(element)]));
    });
    const updates = 8;
    await video.evaluate(
      (v, count) =>
        new Promise((resolve) => {
          let seen = 0;
          v.addEventListener("timeupdate", () => ++seen === count && resolve());
          void v.play();
        }),
      updates,
    );
    await video.evaluate((v) => v.pause());
    const drawnAgain = await page.evaluate(() =>
      [...window.drawnBefore]
        .filter(([element, props]) => element.isConnected && window.propsOf(element) !== props)
        .map(([element]) => element.dataset.testid ?? element.tagName.toLowerCase()),
    );
    assert.ok(drawnAgain.includes("playhead"), `the playhead follows the video (drawn again: ${drawnAgain})`);
    assert.deepEqual(
      [...new Set(drawnAgain)].filter((drawn) => !["playhead", "editor-playhead", "timeline"].includes(drawn)),
      [],
      `a time update draws only what shows the position (drawn again: ${[...new Set(drawnAgain)]})`,
    );
    // The timeline was read once, before the player showed; playing reads nothing of it again.
    assert.equal(timelineCalls.length, 1);
    await closePage(page);
  });

  test("a file that is not a video shows why and offers the way back", async () => {
    const page = await openRecorder();
    await run.harness.hook("dialog", { answer: [join(run.work, "missing.mp4")] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    await page.getByTestId("editor-error").waitFor({ timeout: EVENT_TIMEOUT });
    await page.getByRole("button", { name: "New recording" }).waitFor();
    expectFailedCalls(page, 1);
    await closePage(page);
  });
});

const TWO_MONITORS = [
  { name: "A", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
  { name: "B", position: { x: 1920, y: 0 }, size: { width: 2560, height: 1440 }, scaleFactor: 1 },
];
const SOURCES = { supported: true, reason: null, microphones: ["Mic A"], windows: ["Notes", "Browser"], cameras: [] };

/**
 * Answers the named commands and shell facilities on the page's behalf, in
 * place of the native side: a value, or `{ fail: text }` for a failure. Answers
 * the calls in order as `{ cmd, args }`.
 */
async function standIn(page, table) {
  const calls = [];
  for (const [cmd, reply] of Object.entries(table)) {
    await page.route(isCall(cmd), async (route) => {
      calls.push({ cmd, args: route.request().postDataJSON() });
      const value = typeof reply === "function" ? await reply() : reply;
      if (value && typeof value === "object" && "fail" in value) {
        return route.fulfill({ status: 500, contentType: "text/plain", body: value.fail });
      }
      return answer(route, value);
    });
  }
  return calls;
}

/** The recorder set-up with stood-in sources and two monitors, ready for events. */
async function openSetup(table = {}) {
  const page = await openPage(run.browser.context);
  await page.addInitScript((dir) => {
    localStorage.setItem("ruvo-settings", JSON.stringify({ state: { outputDir: dir }, version: 0 }));
  }, run.work);
  const calls = await standIn(page, {
    recorder_sources: SOURCES,
    "plugin:window|available_monitors": TWO_MONITORS,
    capture_start: null,
    "plugin:window|minimize": null,
    "plugin:window|unminimize": null,
    "plugin:window|set_focus": null,
    "plugin:global-shortcut|register": null,
    "plugin:global-shortcut|unregister": null,
    ...table,
  });
  await gotoListening(page, `${run.harness.url}?label=main#/recorder`);
  await page.getByRole("region", { name: "Start recording" }).waitFor();
  return { page, calls };
}

const emit = (event, payload) => run.harness.hook("emit", { event, target: "main", payload });
const named = (calls, cmd) => calls.filter((c) => c.cmd === cmd);
// The answer to the page's next call of `cmd`: a click returns once it is made, while the
// call it starts reaches the stand-in a little later. Made before the action that calls.
const answeredCall = (page, cmd) => page.waitForResponse((response) => isCall(cmd)(response.url()));

describe("recorder set-up", () => {
  test("offers each monitor, a window only once chosen and the area once picked", async () => {
    const { page, calls } = await openSetup();
    const start = page.getByRole("button", { name: "Start recording" });
    const monitors = page.getByRole("combobox", { name: "Whole screen" });
    assert.deepEqual(await monitors.locator("option").allTextContents(), ["Screen 1 (1920×1080)", "Screen 2 (2560×1440)"]);
    assert.equal(await start.isEnabled(), true);

    await page.getByRole("radio", { name: "A window" }).check();
    assert.equal(await start.isDisabled(), true);
    const windows = page.getByRole("combobox", { name: "Window" });
    assert.deepEqual(await windows.locator("option").allTextContents(), ["Choose a window…", "Notes", "Browser"]);
    await windows.selectOption("Browser");
    assert.equal(await start.isEnabled(), true);

    // The first choice of an area starts the pick at once; the start waits for the area.
    await page.getByRole("radio", { name: "Part of the screen" }).check();
    assert.equal(await start.isDisabled(), true);
    await emit("capture://picked", { x: 10, y: 20, width: 640, height: 480 });
    await page.getByText("640 × 480 pixels").waitFor();
    await page.getByRole("button", { name: "Choose another area" }).waitFor();
    assert.equal(await start.isEnabled(), true);
    await page.getByRole("radio", { name: "Whole screen" }).check();
    await page.getByRole("radio", { name: "Part of the screen" }).check();
    await page.getByText("640 × 480 pixels").waitFor();
    assert.deepEqual(
      named(calls, "capture_start").map((c) => c.args),
      [{ mode: "pick" }],
    );

    // No pointer, no ring: the box shows unticked and comes back ticked with the pointer.
    const ring = page.getByRole("checkbox", { name: "Highlight the pointer with a ring" });
    await ring.check();
    await page.getByRole("checkbox", { name: "Show the mouse pointer" }).uncheck();
    assert.equal(await ring.isDisabled(), true);
    assert.equal(await ring.isChecked(), false);
    await page.getByRole("checkbox", { name: "Show the mouse pointer" }).check();
    assert.equal(await ring.isChecked(), true);
    await closePage(page);
  });

  test("a start the native side refuses rolls back: window restored, shortcuts freed, reason shown", async () => {
    const { page, calls } = await openSetup({ recorder_start: { fail: "the recording area is too small" } });
    await page.getByRole("radio", { name: "Part of the screen" }).check();
    await emit("capture://picked", { x: 10, y: 20, width: 8, height: 8 });
    await page.getByText("8 × 8 pixels").waitFor();
    await page.getByRole("checkbox", { name: "Highlight the pointer with a ring" }).check();
    await page.getByRole("checkbox", { name: "Show the mouse pointer" }).uncheck();
    await page.getByRole("combobox", { name: "Microphone" }).selectOption("Mic A");
    const focused = answeredCall(page, "plugin:window|set_focus");
    await page.getByRole("button", { name: "Start recording" }).click();

    await page.getByText("Recording starts in 3").waitFor();
    await page.getByText("Recording starts in 2").waitFor();
    await page.getByText("Recording starts in 1").waitFor();
    const failure = page.getByTestId("recorder-failure");
    await failure.waitFor({ timeout: EVENT_TIMEOUT });
    assert.equal(await failure.textContent(), "the recording area is too small");
    await page.getByRole("region", { name: "Start recording" }).waitFor();
    await focused;

    const loading = ["recorder_sources", "plugin:window|available_monitors", "capture_start"];
    const order = calls.map((c) => c.cmd).filter((cmd) => !loading.includes(cmd));
    assert.deepEqual(order, [
      "plugin:window|minimize",
      "plugin:global-shortcut|register",
      "plugin:global-shortcut|register",
      "recorder_start",
      "plugin:global-shortcut|unregister",
      "plugin:global-shortcut|unregister",
      "plugin:window|unminimize",
      "plugin:window|set_focus",
    ]);
    assert.deepEqual(named(calls, "recorder_start")[0].args, {
      options: {
        source: { kind: "region", x: 10, y: 20, width: 8, height: 8 },
        fps: 30,
        cursor: false,
        cursorRing: false,
        mic: "Mic A",
        systemAudio: true,
        camera: null,
      },
      outputDir: run.work,
    });
    expectFailedCalls(page, 1);
    await closePage(page);
  });

  test("ticks show the recording; a failed save or stop returns to the set-up with the reason; a saved file opens", async () => {
    const joinFailure = 'FFmpeg failed: [aac @ 0x5611] Unsupported channel layout "1 channels (FL)"';
    // As the native side ends a recording whose join fails: the end is announced, then the stop answers.
    let stopAnswer = async () => {
      await emit("recorder://finished", { path: null, error: joinFailure });
      return { fail: joinFailure };
    };
    const { page, calls } = await openSetup({
      recorder_pause: null,
      recorder_resume: null,
      recorder_stop: () => stopAnswer(),
    });
    await emit("recorder://tick", { state: "recording", elapsed: 65 });
    const running = page.getByRole("region", { name: "Recording", exact: true });
    await running.getByText("1:05").waitFor();
    const paused = answeredCall(page, "recorder_pause");
    await running.getByRole("button", { name: "Pause" }).click();
    await paused;
    await emit("recorder://tick", { state: "paused", elapsed: 66 });
    await running.getByText("Paused").waitFor();
    const resumed = answeredCall(page, "recorder_resume");
    await running.getByRole("button", { name: "Resume" }).click();
    await resumed;
    assert.deepEqual(
      calls.map((c) => c.cmd).filter((cmd) => cmd.startsWith("recorder_") && cmd !== "recorder_sources"),
      ["recorder_pause", "recorder_resume"],
    );

    const setup = page.getByRole("region", { name: "Start recording" });
    await running.getByRole("button", { name: "Stop" }).click();
    await setup.getByTestId("recorder-failure").getByText('Something went wrong. Open "Details" to see what happened.').waitFor();
    const details = setup.getByTestId("recorder-failure-details");
    await details.getByText("Details").click();
    await details.getByText(joinFailure).waitFor();
    assert.equal(await running.count(), 0, "no recording controls for a recording that is gone");

    // A stop that finds nothing recorded (the recording ended elsewhere) also leaves the recorder idle.
    stopAnswer = async () => ({ fail: "nothing is being recorded" });
    await emit("recorder://tick", { state: "recording", elapsed: 3 });
    await running.getByRole("button", { name: "Stop" }).click();
    await setup.getByTestId("recorder-failure").getByText("nothing is being recorded").waitFor();
    assert.equal(await running.count(), 0);

    stopAnswer = async () => clip;
    await emit("recorder://tick", { state: "recording", elapsed: 4 });
    await running.getByRole("button", { name: "Stop" }).click();
    await running.getByText("Saving the recording…").waitFor();
    await run.harness.hook("allow-asset", { path: clip });
    await emit("recorder://finished", { path: clip, error: null });
    await page.getByTestId("recorder-notice").getByText("Saved: clip.mp4").waitFor();
    await page.getByRole("region", { name: "Edit recording" }).getByRole("heading", { name: "clip.mp4" }).waitFor({ timeout: EVENT_TIMEOUT });
    expectFailedCalls(page, 2);
    await closePage(page);
  });

  test("a save the output folder refused says what befell the folder and names the one that keeps the recorded parts", async () => {
    const folder = "/home/ann/.local/share/com.ruvotools.docs/Unsaved recordings/Recording 2026-01-05 10-00-00 parts";
    const ends = [
      ["There is not enough space in the output folder", "There is not enough space in the output folder", "The disk is full. Free some space or choose another output folder."],
      ["The output folder no longer exists", "No such file or directory (os error 2)", "The output folder no longer exists"],
      ["The output folder's disk is read-only", "Read-only file system (os error 30)", "The output folder's disk is read-only"],
    ];
    let end = ends[0];
    // As the native side ends such a recording: the end is announced with the folder, then the stop answers.
    const { page } = await openSetup({
      recorder_stop: async () => {
        const [reason, why] = end;
        const whole = `${reason}; the recorded parts are kept in "${folder}" (not beside the output: ${why})`;
        await emit("recorder://finished", { path: null, error: reason, kept: folder, details: whole });
        return { fail: whole };
      },
    });
    const running = page.getByRole("region", { name: "Recording", exact: true });
    const setup = page.getByRole("region", { name: "Start recording" });
    for (end of ends) {
      const [reason, why, shown] = end;
      await emit("recorder://tick", { state: "recording", elapsed: 11 });
      await running.getByRole("button", { name: "Stop" }).click();
      await setup.getByTestId("recorder-failure").getByText(shown, { exact: true }).waitFor({ timeout: EVENT_TIMEOUT });
      assert.equal(await setup.getByText("The file was moved or deleted. Add it again.").count(), 0);
      assert.equal(
        await setup.getByTestId("recorder-kept-parts").textContent(),
        `The recording could not be saved. Its recorded parts are kept in "${folder}".`,
      );
      const details = setup.getByTestId("recorder-failure-details");
      await details.getByText("Details").click();
      await details.getByText(`(not beside the output: ${why})`, { exact: false }).waitFor();
    }
    expectFailedCalls(page, ends.length);
    await closePage(page);
  });

  test("a started recording answers its shortcuts on press only, and frees them when it is saved", async () => {
    const { page, calls } = await openSetup({ recorder_start: null, recorder_pause: null, recorder_stop: clip });
    await page.getByRole("checkbox", { name: "Hide this window while recording" }).uncheck();
    await page.getByRole("button", { name: "Start recording" }).click();
    const running = page.getByRole("region", { name: "Recording" });
    await running.getByText("0:00").waitFor({ timeout: EVENT_TIMEOUT });
    assert.equal(named(calls, "plugin:window|minimize").length, 0);
    assert.deepEqual(
      named(calls, "plugin:global-shortcut|register").map((c) => c.args.shortcuts),
      [["CommandOrControl+Shift+P"], ["CommandOrControl+Shift+S"]],
    );

    const press = (shortcut, state) => emit("global-shortcut://event", { shortcut, state });
    const paused = answeredCall(page, "recorder_pause");
    await press("CommandOrControl+Shift+P", "Released");
    await press("CommandOrControl+Shift+P", "Pressed");
    await paused;
    const stopped = answeredCall(page, "recorder_stop");
    await press("CommandOrControl+Shift+S", "Released");
    await press("CommandOrControl+Shift+S", "Pressed");
    await running.getByText("Saving the recording…").waitFor();
    await stopped;
    assert.deepEqual(
      calls.map((c) => c.cmd).filter((cmd) => ["recorder_pause", "recorder_resume", "recorder_stop"].includes(cmd)),
      ["recorder_pause", "recorder_stop"],
    );

    await run.harness.hook("allow-asset", { path: clip });
    await emit("recorder://finished", { path: clip, error: null });
    await page.getByTestId("recorder-notice").getByText("Saved: clip.mp4").waitFor();
    assert.equal(named(calls, "plugin:global-shortcut|unregister").length, 2);
    await closePage(page);
  });

  test("without screen recording only the reason shows, and a video can still be edited", async () => {
    const page = await openPage(run.browser.context);
    await standIn(page, { recorder_sources: { ...SOURCES, supported: false, reason: "No X11 display" } });
    await page.goto(`${run.harness.url}?label=main#/recorder`);
    await page.getByText("No X11 display").waitFor();
    assert.equal(await page.getByRole("button", { name: "Start recording" }).count(), 0);
    await run.harness.hook("dialog", { answer: [clip] });
    await page.getByRole("button", { name: "Edit a video…" }).click();
    await page.getByRole("region", { name: "Edit recording" }).waitFor({ timeout: EVENT_TIMEOUT });
    await closePage(page);
  });
});

describe("recording saved card", () => {
  /** The result card of the capture windows, showing `path` as a saved recording. */
  async function savedCard(path) {
    const page = await openPage(run.browser.context);
    await standIn(page, { preview_info: { kind: "video", path }, preview_action: null });
    await page.goto(`${run.harness.url}?label=preview`);
    await page.getByRole("heading", { name: "Recording saved" }).waitFor();
    return page;
  }

  test("plays the recording, muted", async () => {
    await run.harness.hook("allow-asset", { path: clip });
    const page = await savedCard(clip);
    await page.waitForFunction(
      () => {
        const video = document.querySelector("[data-testid=preview-card] video");
        return video !== null && video.muted && video.currentTime > 0.2;
      },
      null,
      { timeout: EVENT_TIMEOUT },
    );
    await closePage(page);
  });

  test("says that a recording it cannot read cannot be shown", async () => {
    const page = await savedCard(join(run.work, "gone.mp4"));
    await page.getByTestId("video-unreadable").waitFor({ timeout: EVENT_TIMEOUT });
    assert.equal(await page.getByTestId("video-unreadable").textContent(), "This video cannot be shown here.");
    // The browser notes the refused reads: the player's, then the page's own in its place.
    const refused = page.problems.filter((p) => p.includes("the server responded with a status of 403"));
    assert.equal(refused.length, 2, page.problems.join("\n"));
    page.problems.splice(0, page.problems.length, ...page.problems.filter((p) => !refused.includes(p)));
    await closePage(page);
  });
});
