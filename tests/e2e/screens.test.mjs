// The document screen and the settings screen in Chromium against the real
// native side: files picked through the dialog, real conversions with the
// programs beside the harness, and the preferences file they save.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, describe, test } from "node:test";
import { textPdf } from "./fixtures/pdf/minimal.mjs";
import {
  chooseOutputFolder,
  clearStorageUntilEnd,
  closePage,
  finishedJobRows,
  freshFolder,
  harnessAndBrowser,
  isCall,
  navigateListening,
  openPage,
  pickFiles,
  startHarness, EVENT_TIMEOUT } from "./support.mjs";

const APP_FOLDER = "com.ruvotools.docs";

// The conversion programs (Typst, pandoc, pdfium) sit where `make` provisions them.
process.env.RUVO_BIN_DIR ??= fileURLToPath(new URL("../../build/programs", import.meta.url));
const run = harnessAndBrowser({
  folder: "ruvo-e2e-screens-",
  async prepare() {
    writeFileSync(join(run.work, "notes.md"), "# Notes\n\nA paragraph with *emphasis*.\n");
    // A real DOCX, made by the tool a user would have used to write it.
    execFileSync("pandoc", ["-o", join(run.work, "letter.docx")], { input: "# Letter\n\nDear reader,\n\nthanks.\n" });
    mkdirSync(join(run.work, "bad"));
    writeFileSync(join(run.work, "bad", "picture.png"), Buffer.from("89504e470d0a1a0a", "hex"));
    writeFileSync(join(run.work, "bad", "broken.xlsx"), "this is not a zip archive");
    // A DOCX cut short, as an interrupted copy or download leaves it.
    mkdirSync(join(run.work, "cut"));
    writeFileSync(join(run.work, "cut", "letter.docx"), readFileSync(join(run.work, "letter.docx")).subarray(0, 1500));
    // Pages without a text layer, as a scanner leaves them.
    mkdirSync(join(run.work, "scans"));
    writeFileSync(join(run.work, "scans", "scan.pdf"), textPdf(["", ""]));
    mkdirSync(join(run.work, "many"));
    for (let i = 1; i <= 8; i++) writeFileSync(join(run.work, "many", `m${i}.md`), `# Note ${i}\n`);
  },
});

/** The harness's own environment: where it keeps its settings. */
function harnessConfigHome() {
  const environ = readFileSync(`/proc/${run.harness.child.pid}/environ`, "utf8").split("\0");
  const entry = environ.find((line) => line.startsWith("XDG_CONFIG_HOME="));
  assert.ok(entry, "the harness runs with its own XDG_CONFIG_HOME");
  return entry.slice("XDG_CONFIG_HOME=".length);
}

/**
 * Opens a screen; the tool page once it listens for events and its first jobs list is in,
 * with the jobs of earlier tests cleared.
 */
async function openScreen(hash, h = run.harness) {
  const page = await openPage(run.browser.context);
  const url = `${h.url}?label=main${hash}`;
  // Only the tool page lists jobs.
  if (hash !== "#/docs") {
    await page.goto(url);
    await page.locator("main section[data-screen]").waitFor();
    return page;
  }
  const listed = await navigateListening(page, () => page.goto(url));
  if ((await listed.json()).length > 0) await page.getByRole("button", { name: "Clear finished" }).click();
  return page;
}

/** The names in the file list, once the picked files have reached it. */
async function fileNames(page) {
  const names = page.getByTestId("file-list").getByTestId("file-name");
  await names.first().waitFor();
  return names.allInnerTexts();
}

/** Waits until `count` job rows of inputs in `folder` have ended; answers their states and status labels. */
function finishedRows(page, count, folder = run.work) {
  return finishedJobRows(page, folder, count, { label: "job-status" });
}

async function waitForDetection(page) {
  await page.getByTestId("lo-status").waitFor({ timeout: EVENT_TIMEOUT });
}

/** Presses Start for the one file listed in `folder`, whose job must fail; answers its row. */
async function startAndFail(page, folder, name) {
  await page.getByTestId("start").click();
  assert.deepEqual(await finishedRows(page, 1, folder), [{ state: "failed", label: "Failed" }]);
  return page.getByTestId("job-row").filter({ hasText: name });
}

/** The document screen with one file listed for `format` and a fresh output folder `outName`. */
async function openWithOneFile(outName, input, format) {
  const out = freshFolder(run.work, outName);
  const page = await openScreen("#/docs");
  await chooseOutputFolder(page, run.harness, out);
  await waitForDetection(page);
  await pickFiles(page, run.harness, [input]);
  await page.getByTestId("docs-format").selectOption(format);
  return { page, out };
}

/** True when the element lies wholly inside the window and nothing covers its middle. */
function inView(locator) {
  return locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.top >= 0 && box.bottom <= window.innerHeight && hit !== null && el.contains(hit);
  });
}

/**
 * Whether the element comes to lie wholly in view: the page lays the list out again as
 * the jobs' ends and the notices above it arrive, so it is looked at until it settles.
 */
async function comesIntoView(locator) {
  for (const deadline = Date.now() + EVENT_TIMEOUT; ; ) {
    if (await inView(locator)) return true;
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function jobNames(page) {
  return page.getByTestId("job-row").evaluateAll((rows) => rows.map((r) => r.querySelector("span[title]").textContent));
}

async function screenOf(page) {
  return page.locator("main section[data-screen]").getAttribute("data-screen");
}

describe("document screen", () => {
  test("a Markdown file and a DOCX become PDFs; a second Start makes (1) names; a double press queues once", async () => {
    const out = freshFolder(run.work, "out-pdf");
    const page = await openScreen("#/docs");
    const enqueued = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/ipc/enqueue_jobs")) enqueued.push(r.postDataJSON());
    });
    await chooseOutputFolder(page, run.harness, out);
    await waitForDetection(page);
    assert.equal(await page.getByTestId("docs-format").inputValue(), "pdf");

    const inputs = [join(run.work, "notes.md"), join(run.work, "letter.docx")];
    await pickFiles(page, run.harness, inputs);
    assert.deepEqual(await fileNames(page), ["letter.docx", "notes.md"]);
    await page.getByTestId("start").click();
    await page.getByTestId("file-list").waitFor({ state: "detached" });
    assert.deepEqual(await finishedRows(page, 2), [
      { state: "done", label: "Done" },
      { state: "done", label: "Done" },
    ]);
    assert.deepEqual(readdirSync(out).sort(), ["letter.pdf", "notes.pdf"]);
    assert.equal(readFileSync(join(out, "notes.pdf")).subarray(0, 5).toString(), "%PDF-");
    assert.deepEqual(enqueued, [{ tool: "docs", inputs: [join(run.work, "letter.docx"), join(run.work, "notes.md")], options: { format: "pdf" }, outputDir: out }]);
    assert.equal(await page.getByTestId("jobs-summary").innerText(), "2 of 2 done");
    // Each row's buttons name the file they act on, for screen readers.
    assert.equal(await page.getByRole("button", { name: "Show notes.pdf in folder" }).count(), 1);

    // Again, pressed twice in the same moment: one call, and the new names get "(1)".
    await pickFiles(page, run.harness, inputs);
    await page.getByTestId("start").evaluate((button) => {
      button.click();
      button.click();
    });
    await page.getByTestId("file-list").waitFor({ state: "detached" });
    await finishedRows(page, 4);
    assert.equal(enqueued.length, 2);
    assert.deepEqual(readdirSync(out).sort(), ["letter (1).pdf", "letter.pdf", "notes (1).pdf", "notes.pdf"]);
    // The newest jobs are on top, in the order they were queued.
    const outputs = await page.getByTestId("job-outputs").allInnerTexts();
    assert.deepEqual(outputs.slice(0, 2), ["→ letter (1).pdf", "→ notes (1).pdf"]);
    await closePage(page);
  });

  test("a file the tool cannot open is skipped; a failed conversion shows the interface's wording with details", async () => {
    const out = freshFolder(run.work, "out-failed");
    const page = await openScreen("#/docs");
    await chooseOutputFolder(page, run.harness, out);
    await waitForDetection(page);
    await pickFiles(page, run.harness, [join(run.work, "bad", "picture.png"), join(run.work, "bad", "broken.xlsx")]);
    assert.deepEqual(await fileNames(page), ["broken.xlsx"]);
    // A workbook to CSV goes through the spreadsheet reader, which refuses it at once.
    await page.getByTestId("docs-format").selectOption("csv");
    assert.equal(
      await page.getByTestId("skipped-note").innerText(),
      "1 file was skipped because this tool can't open it.",
    );

    const row = await startAndFail(page, join(run.work, "bad"), "broken.xlsx");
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
    await pickFiles(page, run.harness, [join(run.work, "notes.md")]);
    await page.getByTestId("docs-format").selectOption("csv");
    assert.equal(
      await page.getByTestId("start-reason").innerText(),
      "Only spreadsheets (CSV, Excel, ODS) and PDFs can become Excel, ODS or CSV.",
    );
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await page.getByTestId("docs-format").selectOption("docx");
    assert.equal(await page.getByTestId("start-reason").count(), 0);
    assert.equal(await page.getByTestId("start").isEnabled(), true);
    await closePage(page);
  });
});

describe("document screen: the converter its files need", () => {
  test("is started when files are added or the format changes, never by opening the screen", async () => {
    const page = await openPage(run.browser.context);
    const told = [];
    page.on("request", (r) => {
      if (isCall("warm_up_docs")(r.url())) told.push(r.postDataJSON());
    });
    const answered = () => page.waitForResponse((r) => isCall("warm_up_docs")(r.url()));
    await page.goto(`${run.harness.url}?label=main#/docs`);
    await waitForDetection(page);
    assert.deepEqual(told, []);

    const notes = join(run.work, "notes.md");
    let reply = answered();
    await pickFiles(page, run.harness, [notes]);
    assert.equal(await (await reply).text(), "null");
    reply = answered();
    await page.getByTestId("docs-format").selectOption("docx");
    await reply;
    assert.deepEqual(told, [
      { inputs: [notes], options: { format: "pdf" } },
      { inputs: [notes], options: { format: "docx" } },
    ]);
    await closePage(page);
  });
});

describe("document screen: what the user is told", () => {
  test("a file already in the chosen format is named and keeps Start disabled", async () => {
    const page = await openScreen("#/docs");
    await waitForDetection(page);
    await pickFiles(page, run.harness, [join(run.work, "notes.md"), join(run.work, "letter.docx")]);
    await page.getByTestId("docs-format").selectOption("docx");
    assert.equal(
      await page.getByTestId("start-reason").innerText(),
      "letter.docx is already in this format. Remove it from the list or choose another format.",
    );
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await page.getByRole("button", { name: "Remove letter.docx" }).click();
    // The list is drawn again after the click; wait for the reason to go.
    await page.getByTestId("start-reason").waitFor({ state: "detached" });
    assert.equal(await page.getByTestId("start").isEnabled(), true);
    await closePage(page);
  });

  test("a scanned PDF to Markdown is told as a scan, naming no tool the edition lacks", async (t) => {
    const { page, out } = await openWithOneFile("out-scan", join(run.work, "scans", "scan.pdf"), "md");
    if (await page.getByTestId("start").isDisabled()) {
      await closePage(page);
      t.skip("a PDF becomes a document only where LibreOffice is installed");
      return;
    }
    const row = await startAndFail(page, join(run.work, "scans"), "scan.pdf");
    assert.equal(
      await row.getByTestId("job-error").innerText(),
      "This PDF is a scan: its pages are pictures, with no text to convert. Make it searchable first with a text recognition (OCR) program, then convert it.",
    );
    await row.locator("details summary").click();
    assert.doesNotMatch(await row.locator("details pre").innerText(), /Toolkit|PDF Tools/);
    assert.deepEqual(readdirSync(out), []);
    await closePage(page);
  });

  test("a DOCX cut short reads as damaged, with the converter's words under Details", async () => {
    const { page, out } = await openWithOneFile("out-cut", join(run.work, "cut", "letter.docx"), "odt");
    const row = await startAndFail(page, join(run.work, "cut"), "letter.docx");
    assert.equal(await row.getByTestId("job-error").innerText(), "This file looks damaged, or it's in a format we can't read.");
    await row.locator("details summary").click();
    assert.match(await row.locator("details pre").innerText(), /^Pandoc failed: couldn't unpack docx container/);
    assert.deepEqual(readdirSync(out), []);
    await closePage(page);
  });
});

describe("document screen: files from elsewhere, with UTF-8 text", () => {
  // A README as projects publish them: fenced code in several languages, curly
  // quotes and non-Latin text in the code. This one comes with the interface's
  // pinned packages.
  const readme = fileURLToPath(new URL("../../ui/node_modules/jsesc/README.md", import.meta.url));

  /** Converts `inputs` to `format` on the screen and answers the outputs, all of which must be done. */
  async function convert(inputs, format, name) {
    const out = freshFolder(run.work, name);
    const page = await openScreen("#/docs");
    await chooseOutputFolder(page, run.harness, out);
    await waitForDetection(page);
    await pickFiles(page, run.harness, inputs);
    await page.getByTestId("docs-format").selectOption(format);
    await page.getByTestId("start").click();
    const rows = await finishedRows(page, inputs.length, dirname(inputs[0]));
    assert.deepEqual(rows, inputs.map(() => ({ state: "done", label: "Done" })));
    await closePage(page);
    return readdirSync(out).map((file) => join(out, file));
  }

  test("a README with fenced code becomes a PDF, a DOCX and an HTML page with its text intact", async () => {
    const copy = join(freshFolder(run.work, "readme"), "README.md");
    writeFileSync(copy, readFileSync(readme));
    const [pdf] = await convert([copy], "pdf", "readme-pdf");
    const text = execFileSync("pdftotext", ["-enc", "UTF-8", pdf, "-"], { encoding: "utf8" });
    for (const words of ["jsesc", "Ich ♥ Bücher", "npm install jsesc"]) assert.ok(text.includes(words), words);

    const [docx] = await convert([copy], "docx", "readme-docx");
    const body = execFileSync("unzip", ["-p", docx, "word/document.xml"], { encoding: "utf8" });
    for (const words of ["Ich ♥ Bücher", "Here’s an online demo"]) assert.ok(body.includes(words), words);

    const [html] = await convert([copy], "html", "readme-html");
    const page = readFileSync(html, "utf8");
    assert.match(page, /<code[^>]*>/);
    assert.ok(page.includes("Bücher"));
  });

  test("a UTF-8 CSV becomes a PDF whose text keeps Östra and €", async () => {
    const csv = join(freshFolder(run.work, "csv"), "budget.csv");
    writeFileSync(csv, "Område,Belopp\nÖstra Göinge,1 250 €\nVästra Frölunda,980 €\n");
    const [pdf] = await convert([csv], "pdf", "csv-pdf");
    const text = execFileSync("pdftotext", ["-enc", "UTF-8", pdf, "-"], { encoding: "utf8" });
    for (const words of ["Område", "Östra Göinge", "1 250 €", "Västra Frölunda"]) assert.ok(text.includes(words), words);
  });

  test("an Excel 95 workbook saved by another program becomes a UTF-8 CSV", async () => {
    const xls = join(freshFolder(run.work, "excel95"), "orte.xls");
    writeFileSync(xls, readFileSync(new URL("../fixtures/sheets/excel95_gnumeric.xls", import.meta.url)));
    const [csv] = await convert([xls], "csv", "excel95-csv");
    const lines = readFileSync(csv, "utf8").split(/\r?\n/);
    assert.equal(lines[0].replace(/^\uFEFF/, ""), "Område,Belopp,Antal");
    assert.equal(lines[1], "Östra Göinge,1250.5,3");
    assert.equal(lines[3], "Zürich €,-0.125,");
  });
});

describe("settings screen", () => {
  test("the settings lead back to the converter: Back, the title, the gear and Esc", async () => {
    const page = await openScreen("#/docs");
    const gear = page.getByTestId("settings-toggle");
    const openSettings = async () => {
      await page.getByRole("link", { name: "Settings", exact: true }).click();
      await page.locator('main section[data-screen="settings"]').waitFor();
    };
    const backOnDocs = () => page.locator('main section[data-screen="docs"]').waitFor();

    await openSettings();
    await page.keyboard.press("Escape");
    await backOnDocs();

    // The gear closes what it opened.
    await openSettings();
    assert.equal(await gear.getAttribute("aria-label"), "Close settings");
    await gear.click();
    await backOnDocs();

    await openSettings();
    await page.getByTestId("app-title").click();
    await backOnDocs();

    // By keyboard alone, even when the program opened straight onto the
    // settings: the visible Back is the first stop.
    await openSettings();
    await page.reload();
    await page.locator('main section[data-screen="settings"]').waitFor();
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Back to Document Converter");
    assert.equal(await page.getByTestId("settings-back").innerText(), "Back");
    await page.keyboard.press("Enter");
    await backOnDocs();
    assert.equal(await page.getByTestId("settings-back").count(), 0);
    await closePage(page);
  });

  test("the dark theme draws empty rings for unchosen radios and dark lists; the system theme is named for Linux", async () => {
    const page = await openScreen("#/settings");
    await page.getByTestId("parallel-jobs").waitFor();
    try {
      await page.getByRole("radio", { name: "Dark" }).check();
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
      const look = await page.evaluate(() => {
        const css = (el) => getComputedStyle(el);
        const radio = (value) => document.querySelector(`input[type="radio"][value="${value}"]`);
        return {
          page: css(document.body).backgroundColor,
          scheme: css(document.documentElement).colorScheme,
          off: css(radio("light")).backgroundColor,
          on: css(radio("dark")).backgroundColor,
          option: css(document.querySelector('[data-testid="parallel-jobs"] option')).backgroundColor,
          select: css(document.querySelector('[data-testid="parallel-jobs"]')).backgroundColor,
        };
      });
      assert.equal(look.scheme, "dark");
      assert.equal(look.off, look.page, "an unchosen radio is an empty ring");
      assert.notEqual(look.on, look.page, "the chosen one is filled");
      assert.equal(look.option, look.page);
      assert.equal(look.select, look.page);
      await page.screenshot({ path: join(run.work, "..", "ruvo-settings-dark.png"), fullPage: true });
      // Chromium here runs on Linux, as the program does.
      assert.equal(await page.getByRole("radio", { name: "Same as system" }).count(), 1);
      assert.equal(await page.getByText("Same as Windows").count(), 0);
    } finally {
      await page.getByRole("radio", { name: "Same as system" }).check();
    }
    await closePage(page);
  });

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

    // The select is drawn before the saved settings arrive: wait for them to show.
    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-testid="parallel-jobs"]')?.value === "2");

    answer = saved();
    await select.selectOption({ index: 0 });
    assert.deepEqual((await answer).request().postDataJSON(), { prefs: { parallelJobs: null, hardwareEncoding: true } });
    assert.equal(JSON.parse(readFileSync(appJson, "utf8")).parallelJobs, null);
    // The page takes the saved settings from the answer a moment after it arrives.
    await page.waitForFunction(() => document.querySelector('[data-testid="parallel-jobs"]')?.value === "auto");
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

// Jobs that end at once (or when told to), so the list and the layout can be
// checked without waiting on real conversions.
describe("job list and layout", () => {
  let stand;
  before(async () => {
    stand = await startHarness(["--stand-in-engine", "docs"]);
  });
  afterEach(() => stand?.endJobs());
  after(async () => {
    assert.deepEqual(await stand?.stop(), { code: 0, signal: null });
  });

  const many = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => join(run.work, "many", `m${from + i}.md`));

  /**
   * Every job the page starts runs for ten minutes, longer than any test waits for it on a
   * busy machine: the stand-in engine runs for as long as its options say. The tests end
   * them themselves, through the native side, so that its job list and its events agree.
   */
  function runUntilEnded(page) {
    return page.route("**/ipc/enqueue_jobs", (route) => {
      const body = route.request().postDataJSON();
      return route.continue({ postData: JSON.stringify({ ...body, options: { ...body.options, ms: 600_000 } }) });
    });
  }

  /** Ends the running job of the input `path` as done with `output`. */
  async function endRunning(path, output) {
    const running = (await stand.openJobs()).filter((job) => job.inputs[0] === path);
    assert.equal(running.length, 1, `one job of ${path} runs`);
    await stand.hook("end-job", { id: running[0].id, outputs: [output] });
  }

  async function startAndFinish(page, paths, total) {
    await pickFiles(page, stand, paths);
    await page.getByTestId("start").click();
    await finishedRows(page, total, join(run.work, "many"));
  }

  test("the newest jobs are on top and in view; cleared jobs stay gone after the next Start", async () => {
    const page = await openScreen("#/docs", stand);
    await page.setViewportSize({ width: 1100, height: 720 });
    await chooseOutputFolder(page, stand, freshFolder(run.work, "out-stand"));
    await waitForDetection(page);
    await page.getByTestId("docs-format").selectOption("html");

    await startAndFinish(page, many(1, 5), 5);
    await startAndFinish(page, many(6, 6), 6);
    assert.deepEqual(await jobNames(page), ["m6.md", "m1.md", "m2.md", "m3.md", "m4.md", "m5.md"]);
    assert.equal(await comesIntoView(page.getByTestId("job-row").first()), true);

    await page.getByRole("button", { name: "Clear finished" }).click();
    assert.equal(await page.getByTestId("job-row").count(), 0);
    // The next Start lists every job the native side still holds.
    const listed = page.waitForResponse((r) => r.url().endsWith("/ipc/list_jobs"));
    await startAndFinish(page, many(7, 7), 1);
    assert.ok((await (await listed).json()).length >= 7);
    assert.deepEqual(await jobNames(page), ["m7.md"]);
    await closePage(page);
  });

  test("at the smallest window size Start and the reason it waits for stay in view with eight files", async () => {
    const page = await openScreen("#/docs", stand);
    await page.setViewportSize({ width: 820, height: 560 });
    await chooseOutputFolder(page, stand, freshFolder(run.work, "out-small"));
    await waitForDetection(page);
    await pickFiles(page, stand, many(1, 8));
    await page.getByTestId("file-name").nth(7).waitFor();
    assert.equal(await page.getByTestId("file-list").locator("xpath=..").getByRole("heading").innerText(), "Files · 8 files");
    const start = page.getByTestId("start");
    assert.equal(await start.isEnabled(), true);
    assert.equal(await inView(start), true);
    await page.screenshot({ path: join(run.work, "..", "ruvo-docs-820x560.png") });
    // Scrolled to the top, then to the bottom: Start is there both times.
    for (const top of [0, 100_000]) {
      await page.locator("main").evaluate((main, y) => main.scrollTo(0, y), top);
      assert.equal(await inView(start), true, `scrolled to ${top}`);
    }

    // A target the files cannot take: the reason stands beside Start, in view too.
    await page.getByTestId("docs-format").selectOption("csv");
    const reason = page.getByTestId("action-bar").getByTestId("start-reason");
    assert.equal(await reason.innerText(), "Only spreadsheets (CSV, Excel, ODS) and PDFs can become Excel, ODS or CSV.");
    assert.equal(await start.isDisabled(), true);
    for (const top of [0, 100_000]) {
      await page.locator("main").evaluate((main, y) => main.scrollTo(0, y), top);
      assert.equal(await inView(reason), true, `scrolled to ${top}`);
    }
    await closePage(page);
  });

  test("Start and a running job's cancel button stay under the pointer while jobs are added and end", async (t) => {
    // A first start, so that the review notice comes while the jobs end.
    await clearStorageUntilEnd(t, run.browser.context, stand);
    const page = await openScreen("#/docs", stand);
    await page.setViewportSize({ width: 820, height: 560 });
    await chooseOutputFolder(page, stand, freshFolder(run.work, "out-still"));
    await waitForDetection(page);
    await page.getByTestId("docs-format").selectOption("html");
    // The stand-in jobs run until the test ends them with their events.
    await runUntilEnded(page);
    const folder = join(run.work, "many");
    const drop = (paths) => stand.hook("emit", { event: "drag://drop", target: "main", payload: { paths, position: { x: 5, y: 5 } } });
    const end = (name) => endRunning(join(folder, name), join(folder, `${name}.html`));
    // Where the element is drawn once it has stood still for three frames: a change lays
    // the page out at once, and the screen is held in place when the sizes are next
    // observed, before the frame is painted; a busy machine can ask in between.
    const spot = (locator) =>
      locator.evaluate(
        (element) =>
          new Promise((resolve) => {
            let last = null;
            let still = 0;
            const look = () => {
              const box = element.getBoundingClientRect();
              const now = [Math.round(box.x), Math.round(box.y)];
              still = last !== null && now[0] === last[0] && now[1] === last[1] ? still + 1 : 0;
              last = now;
              if (still >= 3) resolve(now);
              else requestAnimationFrame(look);
            };
            requestAnimationFrame(look);
          }),
      );
    const rows = (state) => page.locator(`[data-testid="job-row"][data-state="${state}"]`);

    await pickFiles(page, stand, [join(folder, "m1.md")]);
    await page.getByTestId("start").click();
    const cancel = page.getByRole("button", { name: "Cancel m1.md" });
    await cancel.waitFor();
    await cancel.scrollIntoViewIfNeeded();
    const aimed = await cancel.boundingBox();
    await page.mouse.move(aimed.x + aimed.width / 2, aimed.y + aimed.height / 2);
    const held = await spot(cancel);
    // Two more files dropped and started from the keyboard: their rows come in above it.
    await drop([join(folder, "m2.md"), join(folder, "m3.md")]);
    await page.getByRole("button", { name: "Remove m3.md" }).waitFor();
    assert.deepEqual(await spot(cancel), held, "files listed");
    await page.getByTestId("start").press("Enter");
    await page.getByRole("button", { name: "Cancel m3.md" }).waitFor();
    assert.deepEqual(await spot(cancel), held, "jobs added above");
    for (const name of ["m2.md", "m3.md"]) await end(name);
    await rows("done").nth(1).waitFor();
    assert.deepEqual(await spot(cancel), held, "jobs above ended");
    // Three more successes, of jobs started elsewhere (as another window would), bring the notice.
    await stand.invoke("enqueue_jobs", { tool: "docs", inputs: many(6, 8), options: {}, outputDir: folder });
    await page.getByTestId("review-banner").waitFor();
    assert.deepEqual(await spot(cancel), held, "the review notice came");

    // A file listed, the pointer on Start: a note above it and the running job's end move nothing.
    await drop([join(folder, "m4.md")]);
    await page.getByRole("button", { name: "Remove m4.md" }).waitFor();
    const start = page.getByTestId("start");
    const aimedStart = await start.boundingBox();
    await page.mouse.move(aimedStart.x + aimedStart.width / 2, aimedStart.y + aimedStart.height / 2);
    const startHeld = await spot(start);
    await drop([join(folder, "m5.md"), join(run.work, "bad", "picture.png")]);
    await page.getByTestId("skipped-note").waitFor();
    assert.deepEqual(await spot(start), startHeld, "a file skipped");
    await end("m1.md");
    await rows("done").nth(2).waitFor();
    assert.deepEqual(await spot(start), startHeld, "the running job ended");
    // The click where Start was seen starts the listed files.
    await page.mouse.down();
    await page.mouse.up();
    await page.getByRole("button", { name: "Cancel m5.md" }).waitFor();
    await closePage(page);
  });

  test("each job's Cancel button names its file", async () => {
    const page = await openScreen("#/docs", stand);
    await chooseOutputFolder(page, stand, freshFolder(run.work, "out-cancel"));
    await waitForDetection(page);
    await page.getByTestId("docs-format").selectOption("html");
    await runUntilEnded(page);
    await pickFiles(page, stand, many(1, 2));
    await page.getByTestId("start").click();
    const names = () =>
      page.getByTestId("job-list").getByRole("button").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")));
    await page.getByRole("button", { name: "Cancel m2.md" }).waitFor();
    assert.deepEqual((await names()).sort(), ["Cancel m1.md", "Cancel m2.md"]);
    await page.getByRole("button", { name: "Cancel all" }).click();
    assert.deepEqual(await finishedRows(page, 2, join(run.work, "many")), [
      { state: "cancelled", label: "Cancelled" },
      { state: "cancelled", label: "Cancelled" },
    ]);
    await closePage(page);
  });
});
