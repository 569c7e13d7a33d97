import { expect, test } from "vitest";
import { withOptional } from "./options.logic";

test("a set field is kept, a cleared one leaves the object and the original is untouched", () => {
  const options: { a: number; cap?: number } = { a: 1 };
  const capped = withOptional(options, "cap", 720);
  expect(capped).toEqual({ a: 1, cap: 720 });
  expect(options).toEqual({ a: 1 });
  expect(Object.keys(withOptional(capped, "cap", undefined))).toEqual(["a"]);
});
