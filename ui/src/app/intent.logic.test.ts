import { describe, expect, it } from "vitest";
import type { Intent } from "../bridge/api/system";
import { intentNavigation } from "./intent.logic";

describe("intentNavigation", () => {
  it.each<[Intent | null, ReturnType<typeof intentNavigation>]>([
    [null, null],
    [{ route: "/settings" }, { to: "/settings" }],
    [{ route: "/settings", edit: null }, { to: "/settings" }],
    [{ route: "/screenshot", edit: "/p/Screenshot 1.png" }, { to: "/screenshot", state: { edit: "/p/Screenshot 1.png" } }],
    [{ route: "/recorder", edit: "" }, { to: "/recorder" }],
  ])("%j", (intent, expected) => {
    expect(intentNavigation(intent)).toEqual(expected);
  });
});
