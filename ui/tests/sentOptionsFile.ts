// The options the page sends, one file per option set under tests/fixtures/sent_options/
// at the top of the repository. The native tests read every case of these files with
// the option readers the commands use, so the page and the native side read one
// description of each option set (goldenFile.ts tells how to write them anew).
import { expect, it } from "vitest";
import { readGolden, updatingGoldens, writeGolden } from "./goldenFile";

/** Registers the tests that hold `cases` (name → the exact options object sent) to the set's file. */
export function sentOptionsMatchFile(set: string, cases: Readonly<Record<string, unknown>>): void {
  const name = `sent_options/${set}.json`;
  if (updatingGoldens) {
    it(`writes ${set}.json`, () => writeGolden(name, cases));
    return;
  }
  const stored = (readGolden(name) ?? {}) as Record<string, unknown>;

  it(`${set}.json holds these cases, in this order`, () => {
    expect(Object.keys(stored)).toEqual(Object.keys(cases));
  });

  // Compared as text, so that the key order the native side reads is held too.
  it.each(Object.keys(cases))(`${set}.json: %s`, (name) => {
    expect(JSON.stringify(cases[name])).toBe(JSON.stringify(stored[name]));
  });
}
