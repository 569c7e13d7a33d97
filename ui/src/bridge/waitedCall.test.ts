import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShell, type Call } from "./fakeShell";

// The bridge reads the page's transport once, when it loads: a fresh copy per test.
async function load(answer: (call: Call) => unknown) {
  const shell = fakeShell("main", answer);
  vi.resetModules();
  vi.stubGlobal("window", { __RUVO__: shell.internals });
  const { startWaitedCall } = await import("./waitedCall");
  const { pdfApi } = await import("./api/pdf");
  return { shell, startWaitedCall, pdfApi };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.unstubAllGlobals());

describe("a call the page waits for", () => {
  it("tells the native side when the page leaves before the answer, and drops the late answer", async () => {
    let answerLate: (fields: unknown) => void = () => {};
    const { shell, startWaitedCall, pdfApi } = await load((call) =>
      call.cmd === "pdf_form_fields" ? new Promise((resolve) => (answerLate = resolve)) : null,
    );
    const onAnswer = vi.fn();
    const leave = startWaitedCall((request) => pdfApi.pdfFormFields("/huge.pdf", request), onAnswer, vi.fn());
    leave();
    leave();
    answerLate([]);
    await flush();
    const request = shell.calls[0]!.args.request;
    expect(typeof request).toBe("string");
    expect(shell.calls).toEqual([
      { cmd: "pdf_form_fields", args: { path: "/huge.pdf", request } },
      { cmd: "stop_waiting", args: { request } },
    ]);
    expect(onAnswer).not.toHaveBeenCalled();
  });

  it("says nothing more once the answer or the failure came", async () => {
    const { shell, startWaitedCall, pdfApi } = await load((call) => {
      if (call.args.path === "/bad.pdf") throw "the PDF is damaged (it could not be read)";
      return [];
    });
    const onAnswer = vi.fn();
    const onFailure = vi.fn();
    const leaves = ["/form.pdf", "/bad.pdf"].map((path) =>
      startWaitedCall((request) => pdfApi.pdfFormFields(path, request), onAnswer, onFailure),
    );
    await flush();
    for (const leave of leaves) leave();
    expect(onAnswer).toHaveBeenCalledWith([]);
    expect(onFailure).toHaveBeenCalledWith("the PDF is damaged (it could not be read)");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["pdf_form_fields", "pdf_form_fields"]);
    // Each call has an id of its own.
    expect(shell.calls[0]!.args.request).not.toEqual(shell.calls[1]!.args.request);
  });
});
