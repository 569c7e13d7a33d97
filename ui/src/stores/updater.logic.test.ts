import { describe, expect, it } from "vitest";
import { fillText, textFor } from "../texts/texts.logic";
import {
  UPDATE_CHECK_INTERVAL_MS,
  checkFailureText,
  checkIsDue,
  compareVersions,
  downloadProgress,
  progressLabel,
} from "./updater.logic";

describe("compareVersions", () => {
  it.each<[string, string, number]>([
    ["1.0", "1.0.0", 0],
    ["1.10.0", "1.9.9", 1],
    ["1.9.9", "1.10.0", -1],
    ["1.2.0-beta.1", "1.2.0", 1],
    ["1.2.0", "1.2.0-beta.1", -1],
    ["1.2.0+build.7", "1.2.0+build.12", -1],
    ["2", "1.99.99", 1],
    ["1.0.0", "1.0.0", 0],
    ["v1.0", "0.0.1", -1], // a piece without leading digits counts as 0
    ["", "0", 0],
  ])("%j against %j gives %d", (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe("checkIsDue", () => {
  const now = Date.UTC(2026, 5, 1, 12);
  const hour = 3_600_000;
  it.each<[string, string | null, boolean]>([
    ["never checked", null, true],
    ["a zero time", "0", true],
    ["an unreadable time", "yesterday", true],
    ["an empty time", "", true],
    ["23 hours ago", String(now - 23 * hour), false],
    ["a moment short of a day ago", String(now - UPDATE_CHECK_INTERVAL_MS + 1), false],
    ["exactly a day ago", String(now - UPDATE_CHECK_INTERVAL_MS), true],
    ["a day and 1 ms ago", String(now - UPDATE_CHECK_INTERVAL_MS - 1), true],
    ["a time ahead of the clock", String(now + hour), true],
  ])("%s: %j", (_what, stored, due) => {
    expect(checkIsDue(stored, now)).toBe(due);
  });
});

describe("download progress", () => {
  it.each<[number, number, number | null, string]>([
    [0, 0, null, "…"],
    [0, 5_000_000, null, "…"],
    [200, 0, 0, "0%"],
    [200, 101, 0.505, "51%"],
    [200, 200, 1, "100%"],
    // More than announced is still a whole download, not 110 %.
    [200, 220, 1, "100%"],
  ])("total %d, received %d", (total, received, progress, label) => {
    expect(downloadProgress({ total, received })).toBe(progress);
    expect(progressLabel(progress)).toBe(label);
  });
});

describe("checkFailureText", () => {
  const shown = (failure: unknown) => fillText(textFor("updates.failed"), { e: checkFailureText(failure) });
  const unreachable =
    "Could not check for updates: the update server could not be reached. Check the internet connection and try again.";

  it.each<[unknown, string]>([
    ["could not check for updates: Could not resolve host: download.ruvotools.com", unreachable],
    [new Error("could not check for updates: Failed to connect to download.ruvotools.com port 443: Connection refused"), unreachable],
    ["could not check for updates: Connection timed out after 30001 milliseconds", unreachable],
    ["could not check for updates: the update document names no version", "Could not check for updates: the update document names no version"],
    ["Could not check for updates: could not check for updates: HTTP 404", "Could not check for updates: HTTP 404"],
  ])("%j reads %j", (failure, line) => {
    expect(shown(failure)).toBe(line);
  });
});
