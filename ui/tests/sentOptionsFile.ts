// The options the page sends, one file per option set under tests/fixtures/sent_options/
// at the top of the repository. The native tests read every case of these files with
// the option readers the commands use, so the page and the native side read one
// description of each option set. After a deliberate change of what is sent, write
// the files anew with `UPDATE_GOLDEN=1 npm test` and review the difference.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { expect, it } from "vitest";

const FOLDER = resolve(__dirname, "../../tests/fixtures/sent_options");

/** Registers the tests that hold `cases` (name → the exact options object sent) to the set's file. */
export function sentOptionsMatchFile(set: string, cases: Readonly<Record<string, unknown>>): void {
  const file = resolve(FOLDER, `${set}.json`);
  if (process.env.UPDATE_GOLDEN === "1") {
    it(`writes ${set}.json`, () => {
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, `${JSON.stringify(cases, null, 2)}\n`);
    });
    return;
  }
  const stored = existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>) : {};

  it(`${set}.json holds these cases, in this order`, () => {
    expect(Object.keys(stored)).toEqual(Object.keys(cases));
  });

  // Compared as text, so that the key order the native side reads is held too.
  it.each(Object.keys(cases))(`${set}.json: %s`, (name) => {
    expect(JSON.stringify(cases[name])).toBe(JSON.stringify(stored[name]));
  });
}
