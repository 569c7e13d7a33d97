// Files under tests/fixtures/ at the top of the repository that the page's tests and the
// native tests both read, so that the two sides hold one description. After a deliberate
// change, write them anew with `UPDATE_GOLDEN=1 npm test` and review the difference.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";

const FOLDER = resolve(__dirname, "../../tests/fixtures");

/** True while the tests write the files instead of comparing with them. */
export const updatingGoldens = process.env.UPDATE_GOLDEN === "1";

/** The stored value of the file at `name` under tests/fixtures/, or undefined when there is none. */
export function readGolden(name: string): unknown {
  const file = resolve(FOLDER, name);
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as unknown) : undefined;
}

export function writeGolden(name: string, value: unknown): void {
  const file = resolve(FOLDER, name);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, `${JSON.stringify(value, null, 2)}\n`);
}
