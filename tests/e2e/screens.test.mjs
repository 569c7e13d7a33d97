// The document screen and the settings screen in Chromium against the real
// native side: files picked through the dialog, real conversions with the
// programs beside the harness, and the preferences file they save.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { closePage, openPage, startBrowser, startHarness } from "./support.mjs";

const APP_FOLDER = "com.ruvotools.docs";
// A real conversion starts LibreOffice or Typst; give each job room on a busy machine.
const JOB_TIMEOUT = 120_000;

let harness;
let browser;
let work;

before(async () => {
  // The conversion programs (Typst, pandoc, pdfium) sit where `make` provisions them.
  process.env.RUVO_BIN_DIR ??= fileURLToPath(new URL("../../build/programs", import.meta.url));
  harness = await startHarness();
  browser = await startBrowser();
  work = mkdtempSync(join(tmpdir(), "ruvo-e2e-screens-"));
  writeFileSync(join(work, "notes.md"), "# Notes\n\nA paragraph with *emphasis*.\n");
  // A real DOCX, made by the tool a user would have used to write it.
  execFileSync("pandoc", ["-o", join(work, "letter.docx")], { input: "# Letter\n\nDear reader,\n\nthanks.\n" });
  mkdirSync(join(work, "bad"));
  writeFileSync(join(work, "bad", "picture.png"), Buffer.from("89504e470d0a1a0a", "hex"));
  writeFileSync(join(work, "bad", "broken.xlsx"), "this is not a zip archive");
});

after(async () => {
  await browser?.close();
  const result = await harness?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
  assert.deepEqual(result, { code: 0, signal: null });
});

/** The harness's own environment: where it keeps its settings. */
function harnessConfigHome() {
  const environ = readFileSync(`/proc/${harness.child.pid}/environ`, "utf8").split("\0");
  const entry = environ.find((line) => line.startsWith("XDG_CONFIG_HOME="));
  assert.ok(entry, "the harness runs with its own XDG_CONFIG_HOME");
  return entry.slice("XDG_CONFIG_HOME=".length);
}

function freshFolder(name) {
  const dir = join(work, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  return dir;
}

/** Opens a screen once its first jobs list is in, with the jobs of earlier tests cleared. */
async function openScreen(hash) {
  const page = await openPage(browser.context);
  const listed = page.waitForResponse((r) => r.url().endsWith("/ipc/list_jobs"));
  await page.goto(`${harness.url}?label=main${hash}`);
  await page.locator("main section[data-screen]").waitFor();
  // Only the tool page lists jobs.
  if (hash === "#/docs" && (await (await listed).json()).length > 0) {
    await page.getByRole("button", { name: "Clear finished" }).click();
  }
  return page;
}

/** Picks files through "Browse files", answering the dialog on the page's behalf. */
async function pickFiles(page, paths) {
  await harness.hook("dialog", { answer: paths });
  const expanded = page.waitForResponse((r) => r.url().endsWith("/ipc/expand_inputs"));
  await page.getByRole("button", { name: "Browse files" }).click();
  await expanded;
}

async function chooseOutputFolder(page, dir) {
  await harness.hook("dialog", { answer: dir });
  await page.getByRole("button", { name: "Change" }).click();
  await page.getByTestId("output-folder-path").getByText(dir, { exact: true }).waitFor();
}

async function fileNames(page) {
  const list = page.getByTestId("file-list");
  return (await list.count()) === 0 ? [] : list.getByTestId("file-name").allInnerTexts();
}

/**
 * Waits until `count` job rows of inputs in `folder` have ended; answers their
 * states and status labels. Jobs of earlier tests come back with every
 * `list_jobs`, since the native side keeps its registry.
 */
async function finishedRows(page, count, folder = work) {
  const rows = () =>
    page.getByTestId("job-row").evaluateAll(
      (all, dir) =>
        all
          .filter((r) => r.querySelector("span[title]").title.startsWith(`${dir}/`))
          .map((r) => ({ state: r.dataset.state, label: r.querySelector('[data-testid="job-status"]').textContent })),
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

async function waitForDetection(page) {
  await page.getByTestId("lo-status").waitFor({ timeout: 30_000 });
}

describe("document screen", () => {
  test("a Markdown file and a DOCX become PDFs; a second Start makes (1) names; a double press queues once", async () => {
    const out = freshFolder("out-pdf");
    const page = await openScreen("#/docs");
    const enqueued = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/ipc/enqueue_jobs")) enqueued.push(r.postDataJSON());
    });
    await chooseOutputFolder(page, out);
    await waitForDetection(page);
    assert.equal(await page.getByTestId("docs-format").inputValue(), "pdf");

    const inputs = [join(work, "notes.md"), join(work, "letter.docx")];
    await pickFiles(page, inputs);
    assert.deepEqual(await fileNames(page), ["letter.docx", "notes.md"]);
    await page.getByTestId("start").click();
    await page.getByTestId("file-list").waitFor({ state: "detached" });
    assert.deepEqual(await finishedRows(page, 2), [
      { state: "done", label: "Done" },
      { state: "done", label: "Done" },
    ]);
    assert.deepEqual(readdirSync(out).sort(), ["letter.pdf", "notes.pdf"]);
    assert.equal(readFileSync(join(out, "notes.pdf")).subarray(0, 5).toString(), "%PDF-");
    assert.deepEqual(enqueued, [{ tool: "docs", inputs: [join(work, "letter.docx"), join(work, "notes.md")], options: { format: "pdf" }, outputDir: out }]);
    assert.equal(await page.getByTestId("jobs-summary").innerText(), "2 of 2 done");

    // Again, pressed twice in the same moment: one call, and the new names get "(1)".
    await pickFiles(page, inputs);
    await page.getByTestId("start").evaluate((button) => {
      button.click();
      button.click();
    });
    await page.getByTestId("file-list").waitFor({ state: "detached" });
    await finishedRows(page, 4);
    assert.equal(enqueued.length, 2);
    assert.deepEqual(readdirSync(out).sort(), ["letter (1).pdf", "letter.pdf", "notes (1).pdf", "notes.pdf"]);
    const outputs = await page.getByTestId("job-outputs").allInnerTexts();
    assert.deepEqual(outputs.slice(2).sort(), ["→ letter (1).pdf", "→ notes (1).pdf"]);
    await closePage(page);
  });

  test("a file the tool cannot open is skipped; a failed conversion shows the interface's wording with details", async () => {
    const out = freshFolder("out-failed");
    const page = await openScreen("#/docs");
    await chooseOutputFolder(page, out);
    await waitForDetection(page);
    await pickFiles(page, [join(work, "bad", "picture.png"), join(work, "bad", "broken.xlsx")]);
    assert.deepEqual(await fileNames(page), ["broken.xlsx"]);
    // A workbook to CSV goes through the spreadsheet reader, which refuses it at once.
    await page.getByTestId("docs-format").selectOption("csv");
    assert.equal(
      await page.getByTestId("skipped-note").innerText(),
      "1 files were skipped because this tool can't open them.",
    );

    await page.getByTestId("start").click();
    assert.deepEqual(await finishedRows(page, 1, join(work, "bad")), [{ state: "failed", label: "Failed" }]);
    const row = page.getByTestId("job-row").filter({ hasText: "broken.xlsx" });
    // The interface's own wording, with the native text one click away.
    assert.equal(
      await row.getByTestId("job-error").innerText(),
      "This file looks damaged, or it's in a format we can't read.",
    );
    const details = row.locator("details");
    await details.locator("summary").click();
    assert.equal(
      await details.locator("pre").innerText(),
      "Unsupported or damaged file: could not open the spreadsheet: not a ZIP package",
    );
    assert.deepEqual(readdirSync(out), []);
    await closePage(page);
  });

  test("files that the chosen target cannot take keep Start disabled with the reason", async () => {
    const page = await openScreen("#/docs");
    await waitForDetection(page);
    await pickFiles(page, [join(work, "notes.md")]);
    await page.getByTestId("docs-format").selectOption("csv");
    assert.equal(
      await page.getByTestId("docs-rule").innerText(),
      "Only spreadsheets (CSV, Excel, ODS) and PDFs can become Excel, ODS or CSV.",
    );
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await page.getByTestId("docs-format").selectOption("docx");
    assert.equal(await page.getByTestId("docs-rule").count(), 0);
    assert.equal(await page.getByTestId("start").isEnabled(), true);
    await closePage(page);
  });
});

describe("settings screen", () => {
  test("parallel jobs set to 2 is saved in app.json and survives a reload; automatic sends null", async () => {
    const page = await openScreen("#/settings");
    const select = page.getByTestId("parallel-jobs");
    await select.waitFor();
    // The automatic number is never below 2, so every computer offers 2.
    const choices = await select.locator("option").allInnerTexts();
    assert.match(choices[0], /^Automatic \([2-9]\d*\)$/);
    assert.deepEqual(choices.slice(1, 3), ["1", "2"]);
    const appJson = join(harnessConfigHome(), APP_FOLDER, "app.json");
    const saved = () => page.waitForResponse((r) => r.url().endsWith("/ipc/set_app_prefs"));

    let answer = saved();
    await select.selectOption("2");
    assert.deepEqual((await answer).request().postDataJSON(), { prefs: { parallelJobs: 2, hardwareEncoding: true } });
    assert.equal(JSON.parse(readFileSync(appJson, "utf8")).parallelJobs, 2);

    await page.reload();
    await select.waitFor();
    assert.equal(await select.inputValue(), "2");

    answer = saved();
    await select.selectOption({ index: 0 });
    assert.deepEqual((await answer).request().postDataJSON(), { prefs: { parallelJobs: null, hardwareEncoding: true } });
    assert.equal(JSON.parse(readFileSync(appJson, "utf8")).parallelJobs, null);
    assert.equal(await select.inputValue(), "auto");
    await closePage(page);
  });

  test("a failed save shows its alert and keeps the previous value", async () => {
    const folder = join(harnessConfigHome(), APP_FOLDER);
    const page = await openScreen("#/settings");
    const box = page.getByRole("checkbox", { name: "Use the graphics card for H.264 video (faster)" });
    await box.waitFor();
    const before = await box.isChecked();
    // Where the settings folder should be stands a file, so nothing can be written.
    rmSync(folder, { recursive: true, force: true });
    writeFileSync(folder, "");
    try {
      const failed = page.waitForResponse((r) => r.url().endsWith("/ipc/set_app_prefs"));
      await box.click();
      assert.equal((await failed).status(), 500);
      const alert = page.getByRole("alert");
      await alert.waitFor();
      assert.ok((await alert.innerText()).length > 0);
      assert.equal(await box.isChecked(), before);
    } finally {
      rmSync(folder, { force: true });
    }
    // The refused call itself is logged by the browser; nothing else may be.
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });

  test("shows General, Speed, Documents and About, and no capture settings", async () => {
    const page = await openScreen("#/settings");
    await page.getByTestId("parallel-jobs").waitFor();
    const titles = await page.locator("main section[data-screen] > section").evaluateAll((s) => s.map((e) => e.getAttribute("aria-label")));
    assert.deepEqual(titles, ["General", "Speed", "Documents", "About"]);
    await closePage(page);
  });
});
