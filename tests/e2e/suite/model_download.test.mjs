// The AI model download prompt on the image screen, against the real native side for
// everything but the download itself: the page's download_model call is held and
// answered by the test, and its progress events go through the harness like the
// native side's own.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { harnessAndBrowser, isCall } from "../support.mjs";
import { openScreen } from "./media.mjs";

const run = harnessAndBrowser();

const FACES_BYTES = 1_121_822;

/** Holds each download_model call of the page until the test answers it. */
async function holdDownloads(page) {
  const held = [];
  let arrived = () => {};
  await page.route(isCall("download_model"), (route) => {
    held.push(route);
    arrived();
  });
  return {
    async next() {
      while (held.length === 0) await new Promise((resolve) => (arrived = resolve));
      return held.shift();
    },
  };
}

function progress(done) {
  return run.harness.hook("emit", { event: "model://progress", target: "main", payload: { id: "faces", done, total: FACES_BYTES } });
}

async function facesGate(page) {
  await page.getByRole("checkbox", { name: "Blur faces" }).check();
  const gate = page.getByTestId("model-gate");
  await gate.getByRole("button", { name: "Download the AI model (1.1 MB, once)" }).waitFor();
  return gate;
}

describe("model download prompt", () => {
  test("shows the progress with its size, the failure in words with Details, and Retry downloads again", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    const downloads = await holdDownloads(page);
    const gate = await facesGate(page);

    await gate.getByRole("button", { name: /^Download the AI model/ }).click();
    const first = await downloads.next();
    assert.deepEqual(first.request().postDataJSON(), { id: "faces" });
    await gate.getByText("Downloading the AI model: 0.0 of 1.1 MB").waitFor();
    await progress(560_911);
    await gate.getByText("Downloading the AI model: 0.5 of 1.1 MB").waitFor();
    assert.equal(await gate.getByRole("progressbar").getAttribute("aria-valuenow"), "50");

    const raw =
      "could not download the model: there is no connection to the download server " +
      "(Could not resolve host: huggingface.co (https://huggingface.co/Arm/ultraface-rfb-320-onnx-raspberry/resolve/" +
      "43df978324197a69e6d2ed09a5c80afbb7e2d039/ultraface-rfb-320_raspberry_onnx_original.onnx))";
    await first.fulfill({ status: 500, contentType: "text/plain", body: raw });
    const error = gate.getByTestId("model-error");
    await error.waitFor();
    assert.equal(
      await error.innerText(),
      "There is no connection to the download server. Check the internet connection and try again.",
    );
    assert.equal(await gate.getByTestId("model-progress").count(), 0);
    assert.equal(await gate.getByText(/Open "Details"/).count(), 0);
    await gate.getByText("Details").click();
    await gate.getByText(raw).waitFor();

    // Retry: the second download completes and the prompt goes away.
    let installed = false;
    await page.route(isCall("model_status"), async (route) => {
      const response = await route.fetch();
      const list = await response.json();
      await route.fulfill({ response, json: list.map((m) => (m.id === "faces" ? { ...m, installed } : m)) });
    });
    await gate.getByRole("button", { name: "Retry" }).click();
    const second = await downloads.next();
    await gate.getByText("Downloading the AI model: 0.0 of 1.1 MB").waitFor();
    assert.equal(await gate.getByTestId("model-error").count(), 0);
    await progress(FACES_BYTES);
    await gate.getByText("Downloading the AI model: 1.1 of 1.1 MB").waitFor();
    installed = true;
    await second.fulfill({ status: 200, contentType: "application/json", body: "null" });
    await gate.waitFor({ state: "detached" });
    // The refused calls themselves are logged by the browser; nothing else may be.
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });

  test("each failure reads as its reason, and a cancelled download returns to the Download button", async () => {
    const page = await openScreen(run.browser.context, run.harness, "#/image");
    const downloads = await holdDownloads(page);
    const gate = await facesGate(page);
    const cases = [
      ["the model download was damaged (checksum mismatch); please try again", "The downloaded file did not match the published one, so it was removed. Please try again."],
      ["No space left on device (os error 28)", "The disk is full, so the model could not be saved. Free some space and try again."],
      ["could not download the model: the server refused the download (HTTP status 403 for url (https://x/y))", "The download server refused the download. Please try again later."],
      ["could not download the model: the download stalled (nothing arrived for 60 s (https://x/y))", "The download stalled: nothing arrived for a minute. Check the internet connection and try again."],
    ];
    for (const [i, [raw, shown]] of cases.entries()) {
      const button = i === 0 ? /^Download the AI model/ : "Retry";
      await gate.getByRole("button", { name: button }).click();
      const held = await downloads.next();
      await held.fulfill({ status: 500, contentType: "text/plain", body: raw });
      await gate.getByTestId("model-error").getByText(shown, { exact: true }).waitFor();
    }

    await gate.getByRole("button", { name: "Retry" }).click();
    const held = await downloads.next();
    await progress(100_000);
    const cancelled = page.waitForRequest((r) => isCall("cancel_model_download")(r.url()));
    await gate.getByRole("button", { name: "Cancel" }).click();
    await cancelled;
    await held.fulfill({ status: 500, contentType: "text/plain", body: "Cancelled" });
    await gate.getByRole("button", { name: "Download the AI model (1.1 MB, once)" }).waitFor();
    assert.equal(await gate.getByTestId("model-error").count(), 0);
    assert.deepEqual(page.problems.filter((p) => !p.includes("status of 500")), []);
    await page.close();
  });
});
