// The PDF tools screen of the suite edition in Chromium against the real native
// side: operations picked from the grid, files chosen through the dialog, real
// PDF jobs, and their outputs read back with poppler and qpdf.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, test } from "node:test";
import { formPdf, textPdf } from "../fixtures/pdf/minimal.mjs";
import {
  JOB_TIMEOUT,
  chooseOutputFolder,
  closePage,
  freshFolder,
  harnessAndBrowser,
  isCall,
  openPage,
  pickFiles,
} from "../support.mjs";

process.env.RUVO_BIN_DIR ??= fileURLToPath(new URL("../../../build/programs", import.meta.url));
const run = harnessAndBrowser({
  folder: "ruvo-e2e-pdf-",
  async prepare() {
    writeFileSync(join(run.work, "first.pdf"), textPdf(["Apple page"]));
    writeFileSync(join(run.work, "second.pdf"), textPdf(["Banana page"]));
    writeFileSync(join(run.work, "three.pdf"), textPdf(["Alpha one", "Bravo two", "Charlie three"]));
    writeFileSync(join(run.work, "form.pdf"), formPdf());
    writeFileSync(join(run.work, "thirty-six.pdf"), textPdf(Array.from({ length: 36 }, (_, i) => `Sheet ${i + 1}`)));
    for (const name of ["first.pdf", "three.pdf", "form.pdf"]) execFileSync("qpdf", ["--check", join(run.work, name)]);
  },
});

/** Opens the PDF screen and one operation from its grid. */
async function openOperation(name) {
  const page = await openPage(run.browser.context);
  page.enqueued = [];
  page.on("request", (request) => {
    if (isCall("enqueue_jobs")(request.url())) page.enqueued.push(request.postDataJSON());
  });
  await page.goto(`${run.harness.url}?label=main#/pdf`);
  const grid = page.getByRole("region", { name: "What do you want to do?" });
  await grid.getByRole("button", { name: new RegExp(`^${name}`) }).click();
  await page.getByRole("heading", { name, exact: true }).waitFor();
  return page;
}

/** Presses Start and waits for the new job to end; answers the args sent and the final job. */
async function startAndFinish(page) {
  const listed = page.waitForResponse((r) => r.url().endsWith("/ipc/list_jobs") && r.request().method() === "POST");
  await page.getByTestId("start").click();
  await listed;
  const sent = page.enqueued.at(-1);
  assert.ok(sent, "Start called enqueue_jobs");
  const deadline = Date.now() + JOB_TIMEOUT;
  for (;;) {
    const jobs = await page.evaluate(async () => {
      const response = await fetch("/ipc/list_jobs", { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
      return response.json();
    });
    const job = jobs.find((j) => j.outputDir === sent.outputDir);
    if (job && ["done", "failed", "cancelled"].includes(job.status.state)) return { sent, job };
    if (Date.now() > deadline) assert.fail(`the job did not finish: ${JSON.stringify(jobs)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

function pageTexts(pdf) {
  return execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
    .split("\f")
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

describe("PDF screen", () => {
  test("merge joins two PDFs in the order set on the list", async () => {
    const out = freshFolder(run.work, "merged");
    const page = await openOperation("Merge");
    await pickFiles(page, run.harness, [join(run.work, "first.pdf"), join(run.work, "second.pdf")]);
    await page.getByRole("button", { name: "Move up second.pdf" }).click();
    await chooseOutputFolder(page, run.harness, out);
    const { job } = await startAndFinish(page);
    assert.equal(job.status.state, "done", JSON.stringify(job.status));
    assert.deepEqual(job.inputs, [join(run.work, "second.pdf"), join(run.work, "first.pdf")]);
    const [output] = job.status.outputs;
    assert.deepEqual(pageTexts(output), ["Banana page", "Apple page"]);
    await closePage(page);
  });

  test("the page editor sends the kept pages in their new order and the job makes that PDF", async () => {
    const out = freshFolder(run.work, "pages");
    const page = await openOperation("Rotate & reorder");
    await pickFiles(page, run.harness, [join(run.work, "three.pdf")]);
    await page.getByTestId("page-card").nth(2).waitFor();
    await page.getByRole("button", { name: "Delete page: Page 2" }).click();
    await page.getByRole("button", { name: "Move earlier: Page 3" }).click();
    await page.getByRole("button", { name: "Move earlier: Page 3" }).click();
    await page.getByText("2 of 3 pages kept").waitFor();
    await chooseOutputFolder(page, run.harness, out);
    const { sent, job } = await startAndFinish(page);
    assert.deepEqual(sent.options.pages, [
      { page: 3, rotate: 0 },
      { page: 1, rotate: 0 },
    ]);
    assert.equal(job.status.state, "done", JSON.stringify(job.status));
    assert.deepEqual(pageTexts(job.status.outputs[0]), ["Charlie three", "Alpha one"]);
    await closePage(page);
  });

  test("a page card dragged before the first card goes first, and the job makes that PDF", async () => {
    const out = freshFolder(run.work, "dragged");
    const page = await openOperation("Rotate & reorder");
    await pickFiles(page, run.harness, [join(run.work, "three.pdf")]);
    const cards = page.getByTestId("page-card");
    await cards.nth(2).waitFor();
    const pictures = () => cards.locator("img").evaluateAll((imgs) => imgs.map((img) => [img.alt, img.draggable]));
    // A picture the browser may drag itself would start its own drag instead of moving the card.
    assert.deepEqual(await pictures(), [
      ["Page 1", false],
      ["Page 2", false],
      ["Page 3", false],
    ]);
    // Held on the pictures, clear of the card's buttons.
    const spot = async (card) => {
      const box = await card.boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 3 };
    };
    const from = await spot(cards.nth(2));
    const to = await spot(cards.nth(0));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 12 });
    await page.mouse.up();
    assert.deepEqual(
      (await pictures()).map(([alt]) => alt),
      ["Page 3", "Page 1", "Page 2"],
    );
    // The buttons still move a page one place.
    await page.getByRole("button", { name: "Move later: Page 1" }).click();
    await page.getByRole("button", { name: "Move earlier: Page 1" }).click();
    await chooseOutputFolder(page, run.harness, out);
    const { sent, job } = await startAndFinish(page);
    assert.deepEqual(sent.options.pages, [
      { page: 3, rotate: 0 },
      { page: 1, rotate: 0 },
      { page: 2, rotate: 0 },
    ]);
    assert.equal(job.status.state, "done", JSON.stringify(job.status));
    assert.deepEqual(pageTexts(job.status.outputs[0]), ["Charlie three", "Alpha one", "Bravo two"]);
    await closePage(page);
  });

  test("page 36 of 36, held at the top edge of the view, scrolls it up and goes first; the buttons still move it", async () => {
    const page = await openOperation("Rotate & reorder");
    await pickFiles(page, run.harness, [join(run.work, "thirty-six.pdf")]);
    const cards = page.getByTestId("page-card");
    const last = cards.nth(35);
    await last.waitFor();
    await last.scrollIntoViewIfNeeded();
    const order = () => cards.locator("img").evaluateAll((imgs) => imgs.map((img) => img.alt));
    const scroller = page.locator("[data-screen-scroller]");
    const from = await last.boundingBox();
    const area = await scroller.boundingBox();
    const firstAt = await cards.nth(0).boundingBox();
    assert.ok(firstAt.y + firstAt.height < area.y, "the first page is scrolled out of view");
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 3);
    await page.mouse.down();
    // Held still just inside the top edge of the scrolling area: the view scrolls on its own.
    await page.mouse.move(from.x + from.width / 2, area.y + 4, { steps: 12 });
    await page.waitForFunction(() => document.querySelector("[data-screen-scroller]").scrollTop === 0);
    const to = await cards.nth(0).boundingBox();
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 3, { steps: 6 });
    await page.mouse.up();
    const dragged = await order();
    assert.deepEqual(dragged.slice(0, 3), ["Page 36", "Page 1", "Page 2"]);
    assert.equal(dragged.length, 36);
    assert.equal(dragged.at(-1), "Page 35");

    await page.getByRole("button", { name: "Move later: Page 36" }).press("Enter");
    assert.deepEqual((await order()).slice(0, 3), ["Page 1", "Page 36", "Page 2"]);
    await closePage(page);
  });

  test("protect with passwords that differ says so and sends nothing", async () => {
    const page = await openOperation("Protect");
    await pickFiles(page, run.harness, [join(run.work, "first.pdf")]);
    await page.getByLabel("Password", { exact: true }).fill("correct horse");
    await page.getByLabel("Repeat password").fill("correct hose");
    await page.getByText("The passwords do not match.").waitFor();
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await page.getByTestId("start").click({ force: true });
    await page.waitForTimeout(300);
    assert.deepEqual(page.enqueued, []);
    await closePage(page);
  });

  test("Start shows beside it why it waits: crop margins over the limit, an empty watermark, an empty text box", async () => {
    const reasonAfter = async (name, file, act) => {
      const page = await openOperation(name);
      await pickFiles(page, run.harness, [join(run.work, file)]);
      await page.getByTestId("file-name").first().waitFor();
      await act(page);
      const bar = page.getByTestId("action-bar");
      const shown = await bar.getByTestId("start-reason").innerText();
      assert.equal(await page.getByTestId("start").isDisabled(), true);
      await closePage(page);
      return shown;
    };
    assert.equal(
      await reasonAfter("Crop pages", "first.pdf", (page) => page.getByLabel("Top").fill("50")),
      "Each margin must be 0–45%, and opposite sides together under 90%.",
    );
    assert.equal(await reasonAfter("Watermark", "first.pdf", async () => {}), "Type the text.");
    assert.equal(await reasonAfter("Fill & edit", "form.pdf", async () => {}), "Fill in a field, or add text, a picture or a shape.");
    assert.equal(
      await reasonAfter("Fill & edit", "form.pdf", async (page) => {
        await page.locator('input[data-field="name"]').fill("Grace Hopper");
        await page.getByRole("button", { name: "+ Add text" }).click();
      }),
      "Type the text.",
    );
  });

  test("Rotate & reorder asks for a PDF again once its PDF is taken off the list", async () => {
    const page = await openOperation("Rotate & reorder");
    await pickFiles(page, run.harness, [join(run.work, "three.pdf")]);
    await page.getByTestId("page-card").nth(2).waitFor();
    await page.getByRole("button", { name: "Remove three.pdf" }).click();
    assert.equal(await page.getByTestId("action-bar").getByTestId("start-reason").innerText(), "Add one PDF to edit its pages.");
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await closePage(page);
  });

  test("unlocking with a wrong password says that the password is wrong", async () => {
    const out = freshFolder(run.work, "unlock-wrong");
    const locked = join(run.work, "locked.pdf");
    execFileSync("qpdf", ["--encrypt", "right-one", "right-one", "256", "--", join(run.work, "first.pdf"), locked]);
    const page = await openOperation("Unlock");
    await pickFiles(page, run.harness, [locked]);
    await page.getByLabel("Password", { exact: true }).fill("wrong-one");
    await chooseOutputFolder(page, run.harness, out);
    const { job } = await startAndFinish(page);
    assert.equal(job.status.state, "failed", JSON.stringify(job.status));
    const row = page.getByTestId("job-row").filter({ hasText: "locked.pdf" });
    assert.equal(await row.getByTestId("job-error").innerText(), "The password is wrong. Check it and try again.");
    assert.deepEqual(readdirSync(out), []);
    await closePage(page);
  });

  test("the signature picker refuses a PDF, and merge waits for a second file", async () => {
    const page = await openOperation("Sign");
    await pickFiles(page, run.harness, [join(run.work, "first.pdf")]);
    await run.harness.hook("dialog", { answer: join(run.work, "second.pdf") });
    await page.getByRole("button", { name: "Choose signature image…" }).click();
    assert.equal(
      await page.getByTestId("picture-refused").innerText(),
      "second.pdf is not a picture. Choose a PNG, JPG, WebP or BMP file.",
    );
    assert.equal(await page.getByRole("button", { name: "Choose signature image…" }).count(), 1);
    assert.equal(await page.getByTestId("start-reason").innerText(), "Choose a signature image.");
    await closePage(page);

    const merge = await openOperation("Merge");
    await pickFiles(merge, run.harness, [join(run.work, "first.pdf")]);
    assert.equal(await merge.getByTestId("start").isDisabled(), true);
    assert.equal(await merge.getByTestId("start-reason").innerText(), "Add at least two PDFs to combine.");
    await pickFiles(merge, run.harness, [join(run.work, "second.pdf")]);
    await merge.getByText("2 files").waitFor();
    assert.equal(await merge.getByTestId("start").isEnabled(), true);
    assert.equal(await merge.getByTestId("start-reason").count(), 0);
    await closePage(merge);
  });

  test("OCR and Scan open again as they were left", async () => {
    const page = await openOperation("OCR");
    await page.getByLabel("Amharic (አማርኛ)").uncheck();
    await page.getByLabel("Also save the text (.txt)").check();
    await page.getByRole("button", { name: "All PDF tools" }).click();
    await page.getByRole("button", { name: /^Scan to PDF/ }).click();
    await page.getByLabel("English").uncheck();
    await page.getByRole("button", { name: "All PDF tools" }).click();
    await page.getByRole("button", { name: /^OCR/ }).click();
    assert.equal(await page.getByLabel("Amharic (አማርኛ)").isChecked(), false);
    assert.equal(await page.getByLabel("English").isChecked(), true);
    assert.equal(await page.getByLabel("Also save the text (.txt)").isChecked(), true);
    await page.getByRole("button", { name: "All PDF tools" }).click();
    await page.getByRole("button", { name: /^Scan to PDF/ }).click();
    assert.equal(await page.getByLabel("English").isChecked(), false);
    assert.equal(await page.getByLabel("Amharic (አማርኛ)").isChecked(), true);
    await closePage(page);
  });

  test("compare starts only with exactly two PDFs", async () => {
    const page = await openOperation("Compare");
    await pickFiles(page, run.harness, [join(run.work, "first.pdf")]);
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await pickFiles(page, run.harness, [join(run.work, "second.pdf")]);
    await page.getByText("2 files").waitFor();
    assert.equal(await page.getByTestId("start").isEnabled(), true);
    await pickFiles(page, run.harness, [join(run.work, "three.pdf")]);
    await page.getByText("3 files").waitFor();
    assert.equal(await page.getByTestId("start").isDisabled(), true);
    await closePage(page);
  });

  test("a filled form field and an added text show in the filled PDF", async () => {
    const out = freshFolder(run.work, "filled");
    const page = await openOperation("Fill & edit");
    await pickFiles(page, run.harness, [join(run.work, "form.pdf")]);
    // The field is listed by the name the form gives it for people, not its internal one.
    const field = page.locator("label").filter({ has: page.locator('input[data-field="name"]') });
    assert.match(await field.innerText(), /^Your full name · p1/);
    await page.locator('input[data-field="name"]').fill("Grace Hopper");
    await page.getByRole("button", { name: "+ Add text" }).click();
    await page.getByRole("textbox", { name: "Text", exact: true }).fill("Reviewed by the board");
    // Clear of the form's own title line at the top left.
    await page.getByLabel("Where").selectOption("center");
    await chooseOutputFolder(page, run.harness, out);
    const { sent, job } = await startAndFinish(page);
    assert.deepEqual(sent.options.spec.values, { name: "Grace Hopper" });
    assert.deepEqual(sent.options.spec.texts, [{ page: 1, x: 0.4, y: 0.48, text: "Reviewed by the board", size: 12, color: "#000000" }]);
    assert.equal(job.status.state, "done", JSON.stringify(job.status));
    const text = pageTexts(job.status.outputs[0]).join("\n");
    assert.match(text, /Grace Hopper/);
    assert.match(text, /Reviewed by the board/);
    await closePage(page);
  });

  test("a protected job runs with its password, and the job list never shows it", async () => {
    const out = freshFolder(run.work, "protected");
    const secret = "tr0ub4dor-and-3";
    const page = await openOperation("Protect");
    const answers = [];
    page.on("response", async (response) => {
      if (isCall("list_jobs")(response.url())) answers.push(await response.text().catch(() => ""));
    });
    await pickFiles(page, run.harness, [join(run.work, "first.pdf")]);
    await page.getByLabel("Password", { exact: true }).fill(secret);
    await page.getByLabel("Repeat password").fill(secret);
    await chooseOutputFolder(page, run.harness, out);
    const { sent, job } = await startAndFinish(page);
    assert.equal(sent.options.password, secret);
    assert.equal(job.status.state, "done", JSON.stringify(job.status));
    assert.deepEqual(job.options, { op: "protect" });
    assert.ok(answers.length > 0);
    for (const answer of answers) assert.equal(answer.includes(secret), false);
    // The output opens only with the password.
    const [output] = readdirSync(out).map((name) => join(out, name));
    assert.notEqual(spawnSync("qpdf", ["--check", output]).status, 0);
    assert.equal(spawnSync("qpdf", [`--password=${secret}`, "--check", output]).status, 0);
    await closePage(page);
  });
});
