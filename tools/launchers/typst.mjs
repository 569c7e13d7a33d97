// The `typst` command of the program folder: Typst 0.14 as a Node add-on, behind the
// command line the engines build (see typst-host.mjs). Warnings go to standard error as
// the Typst program prints them; errors end with code 1.
import { exitWithUsage } from "./command-errors.mjs";
import { UsageError, blockDownloads, compileToPdf, loadCompiler, parse, usageLine, version } from "./typst-host.mjs";

const argv = process.argv.slice(2);
if (argv[0] === "--version" || argv[0] === "-V") {
  process.stdout.write(`typst (typst-ts-node-compiler ${version()})\n`);
  process.exit(0);
}
let job;
try {
  job = parse(argv);
} catch (error) {
  if (!(error instanceof UsageError)) throw error;
  exitWithUsage(error.message, usageLine);
}
blockDownloads();
const compiler = loadCompiler().create({ workspace: job.root });
const { code, lines } = compileToPdf(compiler, job);
for (const line of lines) process.stderr.write(`${line}\n`);
process.exit(code);
