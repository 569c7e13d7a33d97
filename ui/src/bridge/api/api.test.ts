import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShell, type Call } from "../fakeShell";
import type { JobOptions } from "./jobs";

// The bridge reads the page's transport once, when it loads; each test loads a
// fresh copy under the stand-in it wants.
async function loadWith(shell: ReturnType<typeof fakeShell> | null) {
  vi.resetModules();
  vi.stubGlobal("window", shell ? { __RUVO__: shell.internals } : {});
  const [transport, shellArea, pickers, ...areas] = await Promise.all([
    import("../transport"),
    import("./shell"),
    import("../pickers"),
    import("./jobs"),
    import("./files"),
    import("./system"),
    import("./prefs"),
    import("./models"),
    import("./crashReports"),
    import("./documents"),
    import("./pdf"),
    import("./media"),
    import("./capture"),
    import("./recorder"),
  ]);
  const [jobs, files, system, prefs, models, crashReports, documents, pdf, media, capture, recorder] = areas;
  const apis = {
    jobs: jobs.jobsApi,
    files: files.filesApi,
    system: system.systemApi,
    prefs: prefs.prefsApi,
    models: models.modelsApi,
    crashReports: crashReports.crashReportsApi,
    documents: documents.documentsApi,
    pdf: pdf.pdfApi,
    media: media.mediaApi,
    capture: capture.captureApi,
    recorder: recorder.recorderApi,
    pickers: pickers.pickers,
  } as const;
  const method = (area: string, name: string) =>
    (apis as unknown as Record<string, Record<string, (...a: unknown[]) => Promise<unknown>>>)[area]![name]!;
  const events = {
    subscribeJobEvents: jobs.subscribeJobEvents,
    onModelProgress: models.onModelProgress,
    onIntentWaiting: system.onIntentWaiting,
  };
  return { ...transport, ...shellArea, ...events, apis, method };
}

afterEach(() => vi.unstubAllGlobals());

const rect = { x: 1, y: 2, width: 3, height: 4 };

// area, method, arguments, command, argument object (keys in this order)
const BINDINGS: ReadonlyArray<readonly [string, string, unknown[], string, Record<string, unknown>]> = [
  ["jobs", "enqueueJobs", ["docs", ["/a"], { format: "pdf" }, "/out"], "enqueue_jobs", { tool: "docs", inputs: ["/a"], options: { format: "pdf" }, outputDir: "/out" }],
  ["jobs", "cancelJob", ["j1"], "cancel_job", { id: "j1" }],
  ["jobs", "cancelAll", [], "cancel_all", {}],
  ["jobs", "listJobs", [], "list_jobs", {}],
  ["files", "expandInputs", [["/d"], true], "expand_inputs", { paths: ["/d"], recursive: true }],
  ["files", "defaultOutputDir", [], "default_output_dir", {}],
  ["media", "probeMedia", ["/v.mp4"], "probe_media", { path: "/v.mp4" }],
  ["documents", "detectLibreoffice", [null], "detect_libreoffice", { custom: null }],
  ["documents", "warmUpDocs", [["/a.md"], { format: "docx" }], "warm_up_docs", { inputs: ["/a.md"], options: { format: "docx" } }],
  ["documents", "installLibreoffice", [], "install_libreoffice", {}],
  ["documents", "canInstallLibreoffice", [], "can_install_libreoffice", {}],
  ["models", "modelStatus", [], "model_status", {}],
  ["models", "downloadModel", ["faces"], "download_model", { id: "faces" }],
  ["models", "cancelModelDownload", [], "cancel_model_download", {}],
  ["models", "removeModel", ["faces"], "remove_model", { id: "faces" }],
  ["crashReports", "flushCrashReports", [true], "flush_crash_reports", { send: true }],
  ["crashReports", "sendErrorReport", ["oops"], "send_error_report", { message: "oops" }],
  ["pdf", "pdfFormFields", ["/f.pdf", "r1"], "pdf_form_fields", { path: "/f.pdf", request: "r1" }],
  ["pdf", "pdfThumbnails", ["/f.pdf", 120], "pdf_thumbnails", { path: "/f.pdf", width: 120 }],
  ["files", "fileSize", ["/f"], "file_size", { path: "/f" }],
  ["recorder", "recorderSources", [], "recorder_sources", {}],
  ["recorder", "recorderStart", [{ source: "screen" }, "/out"], "recorder_start", { options: { source: "screen" }, outputDir: "/out" }],
  ["recorder", "recorderPause", [], "recorder_pause", {}],
  ["recorder", "recorderResume", [], "recorder_resume", {}],
  ["recorder", "recorderStop", [], "recorder_stop", {}],
  ["recorder", "recorderTimeline", ["/r.mkv"], "recorder_timeline", { path: "/r.mkv" }],
  ["capture", "captureStart", ["image"], "capture_start", { mode: "image" }],
  ["capture", "captureInfo", [2], "capture_info", { index: 2 }],
  ["capture", "captureFinish", [2, rect], "capture_finish", { index: 2, rect }],
  ["capture", "captureCancel", [], "capture_cancel", {}],
  ["capture", "previewInfo", [], "preview_info", {}],
  ["capture", "previewAction", ["copy"], "preview_action", { action: "copy" }],
  ["capture", "saveAnnotated", ["/p.png", "AAAA"], "save_annotated", { original: "/p.png", pngBase64: "AAAA" }],
  ["capture", "imageDataUrl", ["/p.png"], "image_data_url", { path: "/p.png" }],
  ["system", "snippingToolOwnsPrtscn", [], "snipping_tool_owns_prtscn", {}],
  ["system", "openPrtscnSettings", [], "open_prtscn_settings", {}],
  ["prefs", "captureSettings", [], "capture_settings", {}],
  ["prefs", "setCaptureSettings", [{ delay: 3 }], "set_capture_settings", { settings: { delay: 3 } }],
  ["system", "autostartEnabled", [], "autostart_enabled", {}],
  ["system", "setAutostart", [false], "set_autostart", { enabled: false }],
  ["prefs", "appPrefs", [], "app_prefs", {}],
  ["prefs", "setAppPrefs", [{ parallelJobs: null, hardwareEncoding: true }], "set_app_prefs", { prefs: { parallelJobs: null, hardwareEncoding: true } }],
  ["system", "takeIntent", [], "take_intent", {}],
  ["prefs", "captureShortcuts", [], "capture_shortcuts", {}],
  ["media", "estimateCompress", ["/v.mp4", { audioKbps: 128 }], "estimate_compress", { path: "/v.mp4", options: { audioKbps: 128 } }],
];

const PICKERS = ["pickSoffice", "pickFiles", "pickImage", "pickSubtitles", "pickFolder"];

describe("command areas", () => {
  it("have one method per command and the pickers between them", async () => {
    const { apis } = await loadWith(fakeShell());
    const expected = (area: string) => (area === "pickers" ? PICKERS : BINDINGS.filter((b) => b[0] === area).map((b) => b[1]));
    for (const [area, api] of Object.entries(apis)) expect(Object.keys(api).sort(), area).toEqual(expected(area).sort());
    expect(new Set(BINDINGS.map((b) => b[0]))).toEqual(new Set(Object.keys(apis).filter((area) => area !== "pickers")));
    expect(new Set(BINDINGS.map((b) => b[3])).size).toBe(BINDINGS.length);
  });

  it.each(BINDINGS)("%s.%s sends its command and argument keys", async (area, name, params, cmd, args) => {
    const shell = fakeShell();
    const { method } = await loadWith(shell);
    await method(area, name)(...params);
    expect(shell.calls).toEqual([{ cmd, args }]);
    expect(Object.keys(shell.calls[0]!.args)).toEqual(Object.keys(args));
  });

  it("rejects with the native text unchanged", async () => {
    const { apis } = await loadWith(
      fakeShell("main", () => {
        throw "Invalid options: quality must be 1-100";
      }),
    );
    await expect(apis.jobs.enqueueJobs("image", [], {} as JobOptions["image"], "/o")).rejects.toBe("Invalid options: quality must be 1-100");
  });

  it("unwraps an error text the webview wrapped in an Error", async () => {
    const { apis } = await loadWith(
      fakeShell("main", () => {
        throw new Error("File not found: /a.docx");
      }),
    );
    await expect(apis.files.fileSize("/a.docx")).rejects.toBe("File not found: /a.docx");
  });

  it("outside the shell calls nothing and listens to nothing", async () => {
    const api = await loadWith(null);
    expect(api.isShell).toBe(false);
    expect(api.windowLabel()).toBe("main");
    await expect(api.apis.jobs.listJobs()).rejects.toBeTypeOf("string");
    const off = await api.subscribeJobEvents({ progress: () => {}, status: () => {} });
    expect(() => off()).not.toThrow();
  });
});

describe("file pickers", () => {
  const dialog = (answer: unknown) => fakeShell("main", (call: Call) => (call.cmd === "plugin:dialog|open" ? answer : null));

  it.each<[string, unknown, unknown, Record<string, unknown>]>([
    ["pickFiles", ["/a", "/b"], ["/a", "/b"], { directory: false, multiple: true }],
    ["pickFiles", "/a", ["/a"], { directory: false, multiple: true }],
    ["pickFiles", null, [], { directory: false, multiple: true }],
    ["pickFiles", [1, 2], [], { directory: false, multiple: true }],
    ["pickFolder", "/d", "/d", { directory: true, multiple: false }],
    ["pickFolder", null, null, { directory: true, multiple: false }],
    ["pickFolder", ["/d"], null, { directory: true, multiple: false }],
    [
      "pickImage",
      "/p.png",
      "/p.png",
      { directory: false, multiple: false, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp", "bmp"] }] },
    ],
    [
      "pickSubtitles",
      null,
      null,
      { directory: false, multiple: false, filters: [{ name: "Subtitles", extensions: ["srt", "ass", "ssa", "vtt"] }] },
    ],
    ["pickSoffice", "/usr/bin/soffice", "/usr/bin/soffice", { directory: false, multiple: false }],
  ])("%s with the answer %j gives %j", async (method, answer, expected, options) => {
    const shell = dialog(answer);
    const { method: pick } = await loadWith(shell);
    const picked = await pick("pickers", method)();
    expect(picked).toEqual(expected);
    expect(shell.calls).toEqual([{ cmd: "plugin:dialog|open", args: { options } }]);
  });
});

describe("events", () => {
  it("job events reach their handlers until removed", async () => {
    const shell = fakeShell();
    const { subscribeJobEvents } = await loadWith(shell);
    const seen: unknown[] = [];
    const off = await subscribeJobEvents({
      progress: (id, p) => seen.push(["progress", id, p]),
      status: (id, s) => seen.push(["status", id, s]),
    });
    shell.internals.dispatch("job://progress", { id: "a", progress: 0.5 });
    shell.internals.dispatch("job://status", { id: "a", status: { state: "cancelled" } });
    off();
    shell.internals.dispatch("job://progress", { id: "a", progress: 0.9 });
    expect(seen).toEqual([
      ["progress", "a", 0.5],
      ["status", "a", { state: "cancelled" }],
    ]);
    expect(shell.listeners.size).toBe(0);
  });

  it("model progress and waiting intents reach their handlers until removed", async () => {
    const shell = fakeShell();
    const { onModelProgress, onIntentWaiting } = await loadWith(shell);
    const seen: unknown[] = [];
    const offs = [onModelProgress((p) => seen.push(p)), onIntentWaiting((...args: unknown[]) => seen.push(["intent", args.length]))];
    shell.internals.dispatch("model://progress", { id: "faces", done: 5, total: 10 });
    shell.internals.dispatch("app://intent", { route: "/docs" });
    offs.forEach((off) => off());
    shell.internals.dispatch("model://progress", { id: "faces", done: 10, total: 10 });
    shell.internals.dispatch("app://intent", null);
    expect(seen).toEqual([{ id: "faces", done: 5, total: 10 }, ["intent", 0]]);
    expect(shell.listeners.size).toBe(0);
  });

  it("dragged files arrive as enter, over, drop and leave", async () => {
    const shell = fakeShell();
    const { onDragDrop } = await loadWith(shell);
    const seen: unknown[] = [];
    const off = onDragDrop((e) => seen.push(e));
    shell.internals.dispatch("drag://enter", { paths: ["/a"], position: { x: 1, y: 2 } });
    shell.internals.dispatch("drag://over", { position: { x: 3, y: 4 } });
    shell.internals.dispatch("drag://drop", { paths: ["/a", "/dir"], position: { x: 5, y: 6 } });
    shell.internals.dispatch("drag://leave", null);
    off();
    expect(seen).toEqual([
      { kind: "enter", paths: ["/a"] },
      { kind: "over", position: { x: 3, y: 4 } },
      { kind: "drop", paths: ["/a", "/dir"], position: { x: 5, y: 6 } },
      { kind: "leave" },
    ]);
    expect(shell.listeners.size).toBe(0);
  });

  it("window control and asset addresses use the shell's label and conversion", async () => {
    const shell = fakeShell("overlay-1");
    const { shell: facilities, assetUrl, mediaUrl, windowLabel } = await loadWith(shell);
    await facilities.window.close();
    expect(windowLabel()).toBe("overlay-1");
    expect(shell.calls).toEqual([{ cmd: "plugin:window|close", args: { label: "overlay-1" } }]);
    expect(assetUrl("/tmp/a b.png")).toBe("asset://localhost/%2Ftmp%2Fa%20b.png");
    expect(mediaUrl("/tmp/a b.mp4")).toBe("http://127.0.0.1:4000/secret/%2Ftmp%2Fa%20b.mp4");
  });
});

describe("shell facilities", () => {
  it.each<[string, (facilities: typeof import("./shell").shell) => Promise<unknown>, string, Record<string, unknown>]>([
    ["appVersion", (s) => s.appVersion(), "plugin:app|version", {}],
    ["openUrl", (s) => s.openUrl("https://example.test/"), "plugin:opener|open_url", { url: "https://example.test/" }],
    ["revealItem", (s) => s.revealItem("/o/a.pdf"), "plugin:opener|reveal_item_in_dir", { path: "/o/a.pdf" }],
    ["window.show", (s) => s.window.show(), "plugin:window|show", { label: "preview" }],
    ["window.hide", (s) => s.window.hide(), "plugin:window|hide", { label: "preview" }],
    ["window.setFocus", (s) => s.window.setFocus(), "plugin:window|set_focus", { label: "preview" }],
    ["window.minimize", (s) => s.window.minimize(), "plugin:window|minimize", { label: "preview" }],
    ["window.unminimize", (s) => s.window.unminimize(), "plugin:window|unminimize", { label: "preview" }],
    ["window.close", (s) => s.window.close(), "plugin:window|close", { label: "preview" }],
    ["window.startDragging", (s) => s.window.startDragging(), "plugin:window|start_dragging", { label: "preview" }],
    ["window.setTheme", (s) => s.window.setTheme(null), "plugin:window|set_theme", { label: "preview", value: null }],
    ["checkForUpdate", (s) => s.checkForUpdate(), "plugin:updater|check", {}],
    ["restart", (s) => s.restart(), "plugin:process|restart", {}],
  ])("%s sends its command", async (_name, use, cmd, args) => {
    const fake = fakeShell("preview");
    const { shell } = await loadWith(fake);
    await use(shell);
    expect(fake.calls).toEqual([{ cmd, args }]);
  });
});

describe("update installation", () => {
  const offer = { rid: 7, currentVersion: "1.0.0", version: "1.1.0", date: null, body: null };

  it("passes on the progress events while the shell installs, and stops listening when it answers", async () => {
    let finish: (value: unknown) => void = () => {};
    const fake = fakeShell("main", () => new Promise((resolve) => (finish = resolve)));
    const { shell } = await loadWith(fake);
    const seen: unknown[] = [];
    const installed = shell.downloadAndInstall(offer, (e) => seen.push(e));
    fake.internals.dispatch("updater://progress", { event: "Started", contentLength: 10 });
    fake.internals.dispatch("updater://progress", { event: "Progress", chunkLength: 4 });
    finish(null);
    await installed;
    fake.internals.dispatch("updater://progress", { event: "Finished" });
    expect(fake.calls).toEqual([{ cmd: "plugin:updater|download_and_install", args: { rid: 7 } }]);
    expect(seen).toEqual([
      { event: "Started", contentLength: 10 },
      { event: "Progress", chunkLength: 4 },
    ]);
    expect(fake.listeners.size).toBe(0);
  });

  it("rejects with the shell's text and stops listening", async () => {
    const fake = fakeShell("main", () => {
      throw "Cancelled";
    });
    const { shell } = await loadWith(fake);
    await expect(shell.downloadAndInstall(offer, () => {})).rejects.toBe("Cancelled");
    expect(fake.listeners.size).toBe(0);
  });
});
