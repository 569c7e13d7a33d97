// The capture windows, the screenshot screen and the annotation editor in
// Chromium. The overlay, the result card and the recording bar answer the
// native side's records, which the browser fakes here (a real capture needs a
// screen); the screenshot settings and the editor's files go to the real
// native side.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, test } from "node:test";
import { answer, closePage, gotoListening, harnessAndBrowser, isCall, openPage, EVENT_TIMEOUT } from "../support.mjs";

// A 1-by-1 grey PNG: the overlay stretches whatever the monitor's picture is.
const PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==",
  "base64",
);

const run = harnessAndBrowser({ folder: "ruvo-e2e-capture-" });

/**
 * Answers the named commands in the browser and records each call's
 * arguments by command, in order; `answers` maps a command to its value or
 * to a function of the arguments.
 */
async function fakeCommands(page, answers) {
  const calls = [];
  for (const [cmd, value] of Object.entries(answers)) {
    await page.route(isCall(cmd), (route) => {
      const args = JSON.parse(route.request().postData() || "{}");
      calls.push([cmd, args]);
      return answer(route, typeof value === "function" ? value(args) : value);
    });
  }
  return calls;
}

/** Closes a page whose only complaints were the browser's notes of the refused calls a test asked for. */
async function closeAfterRefusals(page) {
  const refused = page.problems.filter((p) => /Failed to load resource: .* status of 500/.test(p));
  page.problems.splice(0, page.problems.length, ...page.problems.filter((p) => !refused.includes(p)));
  assert.ok(refused.length > 0);
  await closePage(page);
}

async function waitUntil(check, what) {
  for (const deadline = Date.now() + EVENT_TIMEOUT; Date.now() < deadline; ) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`still waiting for ${what}`);
}

/** The arguments of the first `cmd` call that `where` accepts, once the page has made it. */
async function waitForCall(calls, cmd, where = () => true) {
  for (const deadline = Date.now() + EVENT_TIMEOUT; Date.now() < deadline; ) {
    const found = calls.find(([c, args]) => c === cmd && where(args));
    if (found) return found[1];
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`no ${cmd} call; calls: ${JSON.stringify(calls)}`);
}

describe("capture overlay", () => {
  // The page is 1280 by 720 CSS pixels; the monitor's picture is 1920 by 1080,
  // as on a screen at 150 % scaling.
  const shot = {
    index: 0,
    x: 0,
    y: 0,
    width: 1920,
    height: 1080,
    image: "/tmp/monitor-0.png",
    // Reaches past the monitor's top-left corner, as a maximised window does.
    windows: [{ title: "Dialog", x: -30, y: -20, width: 330, height: 320 }],
  };

  async function overlay(mode = "image", monitor = shot) {
    const page = await openPage(run.browser.context);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.route("**/asset?**", (route) => route.fulfill({ status: 200, contentType: "image/png", body: PIXEL_PNG }));
    const calls = await fakeCommands(page, {
      capture_info: [mode, monitor],
      capture_finish: null,
      capture_cancel: null,
      "plugin:window|show": null,
      "plugin:window|set_focus": null,
    });
    await gotoListening(page, `${run.harness.url}?label=overlay-0`);
    await page.locator("[data-testid=capture-hint]").waitFor();
    // Shown and focused once its picture is there.
    await waitForCall(calls, "plugin:window|set_focus");
    return { page, calls };
  }

  const answers = [
    {
      name: "a drag finishes with its rectangle in the picture's pixels",
      act: async (mouse) => {
        await mouse.move(10, 10);
        await mouse.down();
        await mouse.move(60, 40);
        await mouse.move(110, 60);
        await mouse.up();
      },
      expected: ["capture_finish", { index: 0, rect: { x: 15, y: 15, width: 150, height: 75 } }],
    },
    {
      name: "a click on a window finishes with the window, clipped to the monitor",
      act: async (mouse) => mouse.click(100, 100),
      expected: ["capture_finish", { index: 0, rect: { x: 0, y: 0, width: 300, height: 300 } }],
    },
    {
      name: "a click on empty space finishes with the whole monitor",
      act: async (mouse) => mouse.click(600, 400),
      expected: ["capture_finish", { index: 0, rect: { x: 0, y: 0, width: 1920, height: 1080 } }],
    },
    {
      name: "a drag of 3 by 3 counts as a click",
      act: async (mouse) => {
        await mouse.move(600, 400);
        await mouse.down();
        await mouse.move(603, 403);
        await mouse.up();
      },
      expected: ["capture_finish", { index: 0, rect: { x: 0, y: 0, width: 1920, height: 1080 } }],
    },
    {
      name: "the right button cancels",
      act: async (mouse) => mouse.click(600, 400, { button: "right" }),
      expected: ["capture_cancel", {}],
    },
    {
      name: "Enter finishes with the whole monitor",
      act: async (_, keyboard) => keyboard.press("Enter"),
      expected: ["capture_finish", { index: 0, rect: { x: 0, y: 0, width: 1920, height: 1080 } }],
    },
    {
      name: "Esc cancels",
      act: async (_, keyboard) => keyboard.press("Escape"),
      expected: ["capture_cancel", {}],
    },
  ];
  for (const { name, act, expected } of answers) {
    test(name, async () => {
      const { page, calls } = await overlay();
      await act(page.mouse, page.keyboard);
      await waitForCall(calls, expected[0]);
      const answered = calls.filter(([cmd]) => cmd === "capture_finish" || cmd === "capture_cancel");
      assert.deepEqual(answered, [expected]);
      await closePage(page);
    });
  }

  test("hovering a window highlights it with its clipped size; a drag shows its own size", async () => {
    const { page } = await overlay();
    const size = page.locator("[data-testid=capture-size]");
    await page.mouse.move(100, 100);
    assert.equal(await size.innerText(), "300 × 300");
    await page.mouse.move(600, 400);
    assert.equal(await size.count(), 0);
    assert.equal(await page.locator("[data-testid=capture-dim]").count(), 1);
    await page.mouse.down();
    await page.mouse.move(700, 500);
    assert.equal(await size.innerText(), "150 × 150");
    await closePage(page);
  });

  test("the colour mode takes the pixel under a press, with a magnifier that flips at the edges", async () => {
    const { page, calls } = await overlay("color");
    assert.equal(await page.locator("[data-testid=capture-hint]").innerText(), "Click to copy a colour · Esc to cancel");
    const magnifier = page.locator("[data-testid=capture-magnifier]");
    assert.equal(await magnifier.count(), 0);
    await page.mouse.move(100, 100);
    assert.deepEqual(await magnifier.evaluate((e) => [e.style.left, e.style.top]), ["124px", "124px"]);
    await page.mouse.move(1200, 700);
    assert.deepEqual(await magnifier.evaluate((e) => [e.style.left, e.style.top]), ["1026px", "526px"]);
    await page.mouse.move(101, 51);
    await page.mouse.down();
    assert.deepEqual(await waitForCall(calls, "capture_finish"), { index: 0, rect: { x: 151, y: 76, width: 1, height: 1 } });
    await page.mouse.up();
    await closePage(page);
  });

  test("the text mode keeps its selection on the picture while the text is read", async () => {
    const { page, calls } = await overlay("text");
    await page.mouse.move(10, 10);
    await page.mouse.down();
    await page.mouse.move(110, 60);
    await page.mouse.up();
    assert.deepEqual(await waitForCall(calls, "capture_finish"), { index: 0, rect: { x: 15, y: 15, width: 150, height: 75 } });
    await page.locator("[data-testid=capture-hint]", { hasText: "Reading the text…" }).waitFor();
    assert.equal(await page.locator("[data-testid=capture-size]").innerText(), "150 × 75");
    // What is being read stays as it is: another drag or Enter answers nothing.
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.move(500, 500);
    await page.mouse.up();
    await page.keyboard.press("Enter");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.locator("[data-testid=capture-size]").innerText(), "150 × 75");
    assert.equal(calls.filter(([cmd]) => cmd === "capture_finish").length, 1);
    await closePage(page);
  });

  test("an answer given before the picture is drawn is sent once it is, after the window shows", async () => {
    const page = await openPage(run.browser.context);
    await page.setViewportSize({ width: 1280, height: 720 });
    let sendPicture;
    const pictureAsked = new Promise((resolve) => {
      page.route("**/asset?**", (route) => {
        sendPicture = () => route.fulfill({ status: 200, contentType: "image/png", body: PIXEL_PNG });
        resolve();
      });
    });
    const calls = await fakeCommands(page, {
      capture_info: ["image", shot],
      capture_finish: null,
      "plugin:window|show": null,
      "plugin:window|set_focus": null,
    });
    await page.goto(`${run.harness.url}?label=overlay-0`);
    await pictureAsked;
    await page.locator("[data-testid=capture-hint]").waitFor();
    await page.keyboard.press("Enter");
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(calls, [["capture_info", { index: 0 }]]);
    sendPicture();
    assert.deepEqual(await waitForCall(calls, "capture_finish"), { index: 0, rect: { x: 0, y: 0, width: 1920, height: 1080 } });
    const order = calls.map(([cmd]) => cmd);
    assert.ok(order.indexOf("plugin:window|show") >= 0 && order.indexOf("plugin:window|show") < order.indexOf("capture_finish"), order.join(", "));
    await closePage(page);
  });

  // What the native side held while the window was hidden, in desktop pixels, on the
  // monitor right of a 1920-pixel one.
  const held = [
    {
      name: "a held drag finishes with its rectangle",
      mode: "image",
      input: { escape: false, gesture: { button: 0, from: { x: 1935, y: 15 }, to: { x: 2085, y: 90 } } },
      expected: ["capture_finish", { index: 0, rect: { x: 15, y: 15, width: 150, height: 75 } }],
    },
    {
      name: "a held click on a window finishes with the window",
      mode: "text",
      input: { escape: false, gesture: { button: 0, from: { x: 2070, y: 150 }, to: { x: 2071, y: 151 } } },
      expected: ["capture_finish", { index: 0, rect: { x: 0, y: 0, width: 300, height: 300 } }],
    },
    {
      name: "a held colour click takes the pixel under it",
      mode: "color",
      input: { escape: false, gesture: { button: 0, from: { x: 2071, y: 76 }, to: { x: 2071, y: 76 } } },
      expected: ["capture_finish", { index: 0, rect: { x: 151, y: 76, width: 1, height: 1 } }],
    },
    {
      name: "a held right click cancels",
      mode: "image",
      input: { escape: false, gesture: { button: 2, from: { x: 2000, y: 50 }, to: { x: 2000, y: 50 } } },
      expected: ["capture_cancel", {}],
    },
    {
      name: "a held Escape cancels",
      mode: "color",
      input: { escape: true, gesture: null },
      expected: ["capture_cancel", {}],
    },
  ];
  for (const { name, mode, input, expected } of held) {
    test(name, async () => {
      const { page, calls } = await overlay(mode, { ...shot, x: 1920 });
      await run.harness.hook("emit", { event: "capture://held-input", target: "overlay-0", payload: input });
      await waitForCall(calls, expected[0]);
      const answered = calls.filter(([cmd]) => cmd === "capture_finish" || cmd === "capture_cancel");
      assert.deepEqual(answered, [expected]);
      await closePage(page);
    });
  }

  test("Escape held before the picture is drawn cancels at once", async () => {
    const page = await openPage(run.browser.context);
    await page.route("**/asset?**", () => {});
    const calls = await fakeCommands(page, { capture_info: ["image", shot], capture_cancel: null });
    await gotoListening(page, `${run.harness.url}?label=overlay-0`);
    await run.harness.hook("emit", { event: "capture://held-input", target: "overlay-0", payload: { escape: true, gesture: null } });
    await waitForCall(calls, "capture_cancel");
    assert.equal(calls.filter(([cmd]) => cmd === "plugin:window|show").length, 0);
    await closePage(page);
  });

  test("a picture that cannot be loaded cancels the capture", async () => {
    const page = await openPage(run.browser.context);
    await page.route("**/asset?**", (route) => route.fulfill({ status: 404, body: "" }));
    const calls = await fakeCommands(page, { capture_info: ["image", shot], capture_cancel: null });
    await page.goto(`${run.harness.url}?label=overlay-0`);
    await waitForCall(calls, "capture_cancel");
    assert.equal(calls.filter(([cmd]) => cmd === "plugin:window|show").length, 0);
    // The browser's note of the missing picture is what the test asked for.
    const missing = page.problems.filter((p) => /status of 404/.test(p));
    assert.ok(missing.length > 0);
    page.problems.splice(0, page.problems.length, ...page.problems.filter((p) => !missing.includes(p)));
    await closePage(page);
  });

  test("a capture that has ended is cancelled and nothing is drawn", async () => {
    const page = await openPage(run.browser.context);
    const calls = await fakeCommands(page, { capture_cancel: null });
    // The real native side has no capture to describe.
    await page.goto(`${run.harness.url}?label=overlay-0`);
    await waitForCall(calls, "capture_cancel");
    assert.equal(await page.locator("[data-testid=capture-hint]").count(), 0);
    await closeAfterRefusals(page);
  });
});

describe("result card", () => {
  // The clock is the whole browser context's: the later tests' pages need time to run again.
  afterEach(() => run.browser.context.clock.resume());

  async function card(info) {
    const page = await openPage(run.browser.context);
    // Paused from the start: the 8 seconds count only as the test runs the clock, however
    // long the card takes to show on a busy machine.
    // It is paused a minute ahead of where it was installed: the clock runs in between, and
    // on a busy machine a pause only a second ahead can already lie in the past.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(60_000);
    await page.route("**/asset?**", (route) => route.fulfill({ status: 200, contentType: "image/png", body: PIXEL_PNG }));
    const calls = await fakeCommands(page, { preview_info: info, preview_action: null });
    await gotoListening(page, `${run.harness.url}?label=preview`);
    await page.locator("[data-testid=preview-card]").waitFor();
    return { page, calls };
  }
  const closes = (calls) => calls.filter(([cmd, args]) => cmd === "preview_action" && args.action === "close").length;

  test("closes itself 8 seconds after it is shown", async () => {
    const { page, calls } = await card({ kind: "color", hex: "#1f6feb" });
    await page.clock.runFor(7_900);
    assert.equal(closes(calls), 0);
    await page.clock.runFor(200);
    await waitForCall(calls, "preview_action");
    assert.equal(closes(calls), 1);
    await closePage(page);
  });

  test("stays while the pointer is on it and closes at the first check after it left", async () => {
    const { page, calls } = await card({ kind: "text", text: "ሰላም world" });
    await page.mouse.move(100, 100);
    await page.clock.runFor(8_100);
    assert.equal(closes(calls), 0);
    await page.locator("[data-testid=preview-card]").dispatchEvent("pointerout", { relatedTarget: null });
    await page.clock.runFor(8_000);
    await waitForCall(calls, "preview_action");
    assert.equal(closes(calls), 1);
    await closePage(page);
  });

  test("a new result replaces the card, shows Copy again and restarts the 8 seconds", async () => {
    const { page, calls } = await card({ kind: "text", text: "first" });
    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    // The click left the pointer on the card; take it off.
    await page.locator("[data-testid=preview-card]").dispatchEvent("pointerout", { relatedTarget: null });
    await page.clock.runFor(6_000);
    await run.harness.hook("emit", { event: "preview://update", target: "preview", payload: { kind: "text", text: "second" } });
    await page.getByText("second").waitFor();
    await page.getByRole("button", { name: "Copy" }).waitFor();
    await page.clock.runFor(6_000);
    assert.equal(closes(calls), 0);
    await page.clock.runFor(2_100);
    await waitUntil(() => closes(calls) === 1, "the card to close");
    await closePage(page);
  });

  test("an image card offers copy, edit, show in folder and delete", async () => {
    const { page } = await card({ kind: "image", path: "/tmp/Screenshot.png", width: 640, height: 480 });
    const names = await page.locator("footer button").allInnerTexts();
    assert.deepEqual(
      names.map((n) => n.trim()),
      ["Copy", "Edit", "Show in folder", "Delete"],
    );
    assert.equal(await page.locator("footer .sr-only").innerText(), "640 × 480");
    await closePage(page);
  });
});

describe("recording bar", () => {
  test("follows the ticks, and after stop shows that it saves", async () => {
    const page = await openPage(run.browser.context);
    const calls = await fakeCommands(page, { recorder_pause: null, recorder_resume: null, recorder_stop: "/tmp/r.mp4" });
    await gotoListening(page, `${run.harness.url}?label=recbar`);
    await page.locator("[data-testid=recording-bar]").waitFor();
    const tick = (state, elapsed) => run.harness.hook("emit", { event: "recorder://tick", target: "recbar", payload: { state, elapsed } });
    const time = page.locator("[data-testid=recording-time]");

    await tick("paused", 61.7);
    await page.getByRole("button", { name: "Resume" }).click();
    assert.equal(await time.innerText(), "1:01");
    await waitForCall(calls, "recorder_resume");
    await tick("recording", 3723.5);
    await page.getByRole("button", { name: "Pause" }).waitFor();
    assert.equal(await time.innerText(), "1:02:03");

    await page.getByRole("button", { name: "Stop" }).click();
    await waitForCall(calls, "recorder_stop");
    assert.equal(await time.innerText(), "Saving the recording…");
    assert.equal(await page.getByRole("button", { name: "Stop" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Pause" }).isDisabled(), true);
    await closePage(page);
  });
});

describe("screenshot screen", () => {
  async function screen() {
    const page = await openPage(run.browser.context, `${run.harness.url}?label=main#/screenshot`);
    await page.locator("[data-testid=capture-settings]").waitFor();
    return page;
  }

  test("a mode tile starts its capture; a failure shows under the settings", async () => {
    const page = await openPage(run.browser.context);
    await page.route(isCall("capture_start"), (route) => route.fulfill({ status: 500, body: "a capture is already running" }));
    await page.goto(`${run.harness.url}?label=main#/screenshot`);
    // The mode tile, not the shortcut of the same name that the settings show once they are read.
    await page.locator("button[data-mode=color]").click();
    assert.match(await page.locator("[data-testid=screenshot-failure]").innerText(), /capture is already running/);
    await closeAfterRefusals(page);
  });

  test("Ctrl, then Shift, then X records CommandOrControl+Shift+X; a taken shortcut is marked", async () => {
    const page = await screen();
    const calls = await fakeCommands(page, {
      set_capture_settings: ({ settings }) => [
        [settings.shortcuts.image, false],
        [settings.shortcuts.text, true],
      ],
    });
    const field = page.getByRole("button", { name: "Take a screenshot", exact: true });
    await field.click();
    assert.equal(await field.innerText(), "Press the keys…");
    // Keys a shortcut cannot use keep the field waiting.
    await page.keyboard.press("x");
    await page.keyboard.press("Control+ArrowUp");
    assert.equal(await field.innerText(), "Press the keys…");
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("KeyX");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    const { settings } = await waitForCall(calls, "set_capture_settings");
    assert.equal(settings.shortcuts.image, "CommandOrControl+Shift+X");
    // The harness has no desktop shortcuts, so all four were marked taken before the save;
    // its answer has arrived once the text row's mark is gone.
    await page.locator("[data-shortcut=text] [data-testid=shortcut-taken]").waitFor({ state: "detached" });
    await page.locator("[data-shortcut=image] [data-testid=shortcut-taken]").waitFor();
    assert.equal(await page.locator("[data-testid=shortcut-taken]").count(), 1);
    assert.equal(await field.innerText(), "Ctrl + Shift + X");

    // Escape leaves the field as it was.
    await field.click();
    await page.keyboard.press("Escape");
    assert.equal(await field.innerText(), "Ctrl + Shift + X");
    assert.equal(calls.length, 1);
    await closePage(page);
  });

  test("a Print Screen shortcut, while another program keeps the key, shows the guide to the keyboard settings", async () => {
    const page = await openPage(run.browser.context);
    const calls = await fakeCommands(page, {
      snipping_tool_owns_prtscn: true,
      set_capture_settings: [],
      open_prtscn_settings: null,
    });
    await page.goto(`${run.harness.url}?label=main#/screenshot`);
    const guide = page.getByRole("button", { name: "Open keyboard settings" });
    await page.locator("[data-testid=capture-settings]").waitFor();
    assert.equal(await guide.count(), 0);
    await page.getByRole("button", { name: "Pick a colour", exact: true }).click();
    await page.keyboard.press("PrintScreen");
    const { settings } = await waitForCall(calls, "set_capture_settings");
    assert.equal(settings.shortcuts.color, "PrintScreen");
    await guide.click();
    await waitForCall(calls, "open_prtscn_settings");
    await closePage(page);
  });

  test("a chosen folder is shown and saved; Open folder reveals it", async () => {
    const page = await screen();
    const calls = await fakeCommands(page, {
      "plugin:dialog|open": "/home/user/Shots",
      set_capture_settings: [],
      "plugin:opener|reveal_item_in_dir": null,
    });
    await page.getByRole("button", { name: "Change" }).click();
    // The page may also save the settings it started with; the save that counts is the chosen folder's.
    const { settings } = await waitForCall(
      calls,
      "set_capture_settings",
      (args) => args?.settings?.screenshotDir === "/home/user/Shots",
    );
    assert.equal(settings.screenshotDir, "/home/user/Shots");
    // The call is seen as it is made; the page shows the folder once its answer is back.
    await page.locator("[data-testid=capture-folder]", { hasText: "/home/user/Shots" }).waitFor();
    await page.getByRole("button", { name: "Open folder" }).click();
    assert.deepEqual(await waitForCall(calls, "plugin:opener|reveal_item_in_dir"), { path: "/home/user/Shots" });
    await closePage(page);
  });

  test("the last text language cannot be unticked", async () => {
    const page = await screen();
    const calls = await fakeCommands(page, { set_capture_settings: [] });
    const boxes = page.locator('input[type=checkbox][value="eng"], input[type=checkbox][value="amh"]');
    const ticked = async () => (await boxes.evaluateAll((all) => all.filter((b) => b.checked).map((b) => b.value))).join();
    assert.equal(await ticked(), "eng,amh");
    await page.locator('input[value="amh"]').click();
    const { settings } = await waitForCall(calls, "set_capture_settings");
    assert.deepEqual(settings.ocrLanguages, ["eng"]);
    assert.equal(await ticked(), "eng");
    await page.locator('input[value="eng"]').click();
    assert.equal(await ticked(), "eng");
    assert.equal(calls.length, 1);
    await closePage(page);
  });
});

describe("annotation editor", () => {
  test("draw, crop and save writes the crop as a new PNG; a second save takes the next free name", async () => {
    const folder = mkdtempSync(join(run.work, "pictures-"));
    const original = join(folder, "Screen shot.png");
    execFileSync("convert", ["-size", "400x300", "gradient:white-navy", original]);
    await run.harness.hook("intent", { route: "/screenshot", edit: original });
    const page = await openPage(run.browser.context, `${run.harness.url}?label=main#/screenshot`);
    const canvas = page.locator("[data-testid=annotate-canvas]");
    await page.getByRole("button", { name: "Save and copy" }).and(page.locator(":enabled")).waitFor();
    await page.waitForFunction(() => document.querySelector("canvas")?.width === 400);
    const box = await canvas.boundingBox();
    // Page pixels per picture pixel, as the surface is shown.
    const at = (x, y) => [box.x + (x * box.width) / 400, box.y + (y * box.height) / 300];

    // The default arrow tool: a click adds nothing, a drag adds an arrow.
    const undoButton = page.getByRole("button", { name: "Undo (Ctrl+Z)" });
    await page.mouse.click(...at(50, 50));
    assert.equal(await undoButton.isDisabled(), true);
    await page.mouse.move(...at(50, 50));
    await page.mouse.down();
    await page.mouse.move(...at(150, 120));
    await page.mouse.up();
    assert.equal(await undoButton.isDisabled(), false);

    await page.getByRole("button", { name: "Crop" }).click();
    await page.mouse.move(...at(40, 30));
    await page.mouse.down();
    await page.mouse.move(...at(240, 180));
    await page.mouse.up();
    await page.getByRole("button", { name: "Remove crop" }).waitFor();

    // The note names the file the save makes, not a placeholder.
    await page.getByText('Saved as a new file "Screen shot (edited).png"; the original stays as it was.', { exact: true }).waitFor();
    const saved = page.locator("[data-testid=annotate-saved]");
    await page.keyboard.press("Control+s");
    await saved.waitFor();
    const first = await saved.getAttribute("data-path");
    assert.equal(first, join(folder, "Screen shot (edited).png"));
    // Cropped to 200 by 150 give or take the pointer's rounding on the scaled surface.
    const [w, h] = execFileSync("identify", ["-format", "%w %h", first], { encoding: "utf8" }).split(" ").map(Number);
    assert.ok(Math.abs(w - 200) <= 2 && Math.abs(h - 150) <= 2, `${w} × ${h}`);

    await page.getByRole("button", { name: "Save and copy" }).click();
    await page.waitForFunction((p) => document.querySelector("[data-testid=annotate-saved]")?.getAttribute("data-path") !== p, first);
    assert.equal(await saved.getAttribute("data-path"), join(folder, "Screen shot (edited) (1).png"));
    assert.deepEqual(readdirSync(folder).sort(), ["Screen shot (edited) (1).png", "Screen shot (edited).png", "Screen shot.png"]);

    await page.getByRole("button", { name: "Close" }).click();
    await page.locator("[data-testid=capture-settings]").waitFor();
    await closePage(page);
  });

  async function editor(name) {
    const folder = mkdtempSync(join(run.work, "pictures-"));
    const original = join(folder, name);
    execFileSync("convert", ["-size", "400x300", "gradient:white-navy", original]);
    await run.harness.hook("intent", { route: "/screenshot", edit: original });
    const page = await openPage(run.browser.context, `${run.harness.url}?label=main#/screenshot`);
    await page.waitForFunction(() => document.querySelector("canvas")?.width === 400);
    const box = await page.locator("[data-testid=annotate-canvas]").boundingBox();
    const at = (x, y) => [box.x + (x * box.width) / 400, box.y + (y * box.height) / 300];
    const drag = async (from, to) => {
      await page.mouse.move(...at(...from));
      await page.mouse.down();
      await page.mouse.move(...at(...to), { steps: 4 });
      await page.mouse.up();
    };
    const savedFile = async () => {
      await page.keyboard.press("Control+s");
      const saved = page.locator("[data-testid=annotate-saved]");
      await saved.waitFor();
      return saved.getAttribute("data-path");
    };
    return { page, at, drag, savedFile };
  }

  test("a text label is added once by Enter, never by Escape", async () => {
    const { page, at } = await editor("label.png");
    const undoButton = page.getByRole("button", { name: "Undo (Ctrl+Z)" });
    const textBox = page.getByRole("textbox", { name: "Type the text, then press Enter" });
    await page.getByRole("button", { name: "Text", exact: true }).click();

    await page.mouse.click(...at(100, 100));
    await textBox.fill("gone");
    await page.keyboard.press("Escape");
    assert.equal(await textBox.count(), 0);
    assert.equal(await undoButton.isDisabled(), true);

    await page.mouse.click(...at(100, 100));
    await textBox.fill("ሰላም");
    await page.keyboard.press("Enter");
    assert.equal(await textBox.count(), 0);
    // One undo takes the history back to the start: the label went in once.
    await page.keyboard.press("Control+z");
    assert.equal(await undoButton.isDisabled(), true);
    await page.keyboard.press("Control+y");
    assert.equal(await undoButton.isDisabled(), false);
    await closePage(page);
  });

  test("a blur turns its area into flat blocks in the saved file", async () => {
    const { page, drag, savedFile } = await editor("secret.png");
    await page.getByRole("button", { name: "Blur (hide details)" }).click();
    await drag([0, 0], [160, 160]);
    const saved = await savedFile();
    // The vertical gradient has a colour per row; blocks of 20 rows leave about 8 in 160.
    const colours = (file) =>
      Number(execFileSync("convert", [file, "-crop", "150x150+0+0", "-unique-colors", "-format", "%w", "info:"], { encoding: "utf8" }));
    assert.ok(colours(saved) <= 10, `${colours(saved)} colours`);
    assert.ok(colours(saved.replace(" (edited)", "")) >= 100);
    await closePage(page);
  });
});
