import { describe, expect, it } from "vitest";
import { isLinuxDesktop } from "../../bridge/platform.logic";
import { installProgressView, isSofficePath } from "./libreOffice.logic";

describe("soffice and the desktop", () => {
  it.each([
    ["/usr/lib/libreoffice/program/soffice", true],
    ["/usr/lib/libreoffice/program/soffice.bin", true],
    ["C:\\Program Files\\LibreOffice\\program\\SOFFICE.EXE", true],
    ["soffice", true],
    ["/usr/bin/soffice.sh", false],
    ["/usr/bin/libreoffice", false],
    ["/home/u/soffice/notes.txt", false],
    ["/usr/bin/mysoffice", false],
  ])("%j: %j", (path, ok) => expect(isSofficePath(path)).toBe(ok));

  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36", false],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false],
  ])("%j on a Linux desktop: %j", (ua, linux) => expect(isLinuxDesktop(ua)).toBe(linux));
});

describe("installProgressView", () => {
  it("shows the download in sizes, or … while its length is unknown, then the later phases full", () => {
    expect(installProgressView({ phase: "download", done: 0, total: 0 })).toEqual({
      text: "Downloading LibreOffice… 0 B of …",
      percent: 100,
    });
    const half = installProgressView({ phase: "download", done: 1_500_000, total: 3_000_000 });
    expect(half).toEqual({ text: "Downloading LibreOffice… 1.5 MB of 3.0 MB", percent: 50 });
    expect(installProgressView({ phase: "install", done: 0, total: 0 }).percent).toBe(100);
  });
});
