import { expect, it } from "vitest";
import { formatClock } from "./clock.logic";

it.each<[number, string]>([
  [0, "0:00"],
  [7, "0:07"],
  [7.9, "0:07"],
  [59.9, "0:59"],
  [61, "1:01"],
  [750, "12:30"],
  [3599, "59:59"],
  [3600, "1:00:00"],
  [3723, "1:02:03"],
  [3723.5, "1:02:03"],
  [36000, "10:00:00"],
  [-5, "0:00"],
  [Number.NaN, "0:00"],
])("formatClock(%d) is %s", (seconds, text) => {
  expect(formatClock(seconds)).toBe(text);
});
