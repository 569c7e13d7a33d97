import { expect, it } from "vitest";
import { wholeNumber } from "./typedNumbers.logic";

it.each<[string, number | null]>([
  ["3", 3],
  ["3.9", 3],
  ["", null],
  ["abc", null],
  ["0", 0],
])("wholeNumber(%j) is %j", (typed, n) => expect(wholeNumber(typed)).toBe(n));
