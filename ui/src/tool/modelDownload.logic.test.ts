import { describe, expect, it } from "vitest";
import { textFor } from "../texts/texts.logic";
import { modelDownloadFailure } from "./modelDownload.logic";
import type { TextKey } from "../texts/catalogue";

const URL = "(https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-base.bin)";

describe("modelDownloadFailure", () => {
  it.each<[string, string, TextKey]>([
    ["checksum", "the model download was damaged (checksum mismatch); please try again", "ai.failed.mismatch"],
    ["too long", "the model download is larger than expected; it was not kept", "ai.failed.mismatch"],
    ["disk full", "No space left on device (os error 28)", "ai.failed.diskFull"],
    ["stalled", `could not download the model: the download stalled (nothing arrived for 60 s ${URL})`, "ai.failed.stalled"],
    [
      "offline",
      `could not download the model: there is no connection to the download server (Could not resolve host: huggingface.co ${URL})`,
      "ai.failed.offline",
    ],
    ["refused", `could not download the model: the server refused the download (HTTP status 403 for url ${URL})`, "ai.failed.refused"],
    [
      "certificate",
      `could not download the model: the download server's certificate was not accepted (SSL certificate problem ${URL})`,
      "ai.failed.insecure",
    ],
    ["lost", `could not download the model: the connection was lost during the download (Recv failure ${URL})`, "ai.failed.lost"],
  ])("%s: the reason in words, the native text under Details", (_name, raw, key) => {
    expect(modelDownloadFailure(new Error(raw))).toEqual({ text: textFor(key), details: raw });
  });

  it("names every reason in words of its own", () => {
    const keys = (["mismatch", "diskFull", "stalled", "offline", "refused", "insecure", "lost"] as const).map((k) => `ai.failed.${k}` as const);
    const texts = keys.map((key) => textFor(key));
    expect(new Set(texts).size).toBe(keys.length);
    for (const [i, text] of texts.entries()) expect(text).not.toBe(keys[i]);
  });

  it("shows nothing for a download the user cancelled", () => {
    expect(modelDownloadFailure("Cancelled")).toBeNull();
  });

  it("keeps a short unknown text as it is and gives a long one a Details to open", () => {
    expect(modelDownloadFailure("the speech model is already being downloaded")).toEqual({
      text: "the speech model is already being downloaded",
      details: null,
    });
    const long = `could not download the model: ${"x".repeat(200)}`;
    expect(modelDownloadFailure(long)).toEqual({ text: textFor("errors.generic"), details: long });
  });
});
