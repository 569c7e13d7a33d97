// The `pandoc` command of the program folder: pandoc 3 compiled to WebAssembly, run by
// Node's WASI host with the real file system, so it takes pandoc's own command line.
// See pandoc-host.mjs for what --sandbox means here.
import { Pandoc, compileOrExit, parse } from "./pandoc-host.mjs";

const module = await compileOrExit();
const parsed = parse(process.argv.slice(2));
// This build prints its fatal errors on standard output. With the document going to a
// file nothing else belongs there, so they join the warnings on standard error.
const stdout = parsed.output && parsed.output !== "-" ? 2 : 1;
const { code, failure } = await new Pandoc(module).run(parsed, { stdin: 0, stdout, stderr: 2 }).done;
if (failure) process.stderr.write(`pandoc: ${failure}\n`);
process.exitCode = code;
