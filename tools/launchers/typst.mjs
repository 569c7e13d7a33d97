// The `typst` command of the program folder: Typst 0.14 as a Node add-on, behind the
// command line the engines build:
//   typst compile [--root DIR] [--pdf-standard STD] SOURCE [RESULT]
// Warnings go to standard error as the Typst program prints them; errors end with code 1.
import { renameSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(import.meta.url);

function usage(text) {
  process.stderr.write(`error: ${text}\nusage: typst compile [--root DIR] [--pdf-standard STD] SOURCE [RESULT]\n`);
  process.exit(2);
}

function parse(argv) {
  if (argv[0] === "--version" || argv[0] === "-V") {
    const { version } = require("@myriaddreamin/typst-ts-node-compiler/package.json");
    process.stdout.write(`typst (typst-ts-node-compiler ${version})\n`);
    process.exit(0);
  }
  if (argv[0] !== "compile" && argv[0] !== "c") usage("the only command is compile");
  const opts = { root: null, standards: [], files: [] };
  for (let i = 1; i < argv.length; i++) {
    let arg = argv[i];
    let value = null;
    if (arg.startsWith("--") && arg.includes("=")) [arg, value] = [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)];
    const next = () => {
      if (value !== null) return value;
      if (i + 1 >= argv.length) usage(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--root") opts.root = next();
    else if (arg === "--pdf-standard") opts.standards.push(...next().split(","));
    else if (arg === "--") opts.files.push(...argv.slice(i + 1)), (i = argv.length);
    else if (arg.startsWith("-") && arg !== "-") usage(`unknown option ${arg}`);
    else opts.files.push(arg);
  }
  if (opts.files.length < 1 || opts.files.length > 2) usage("give one source file and at most one result file");
  if (opts.standards.length > 1) usage("give one PDF standard");
  const source = path.resolve(opts.files[0]);
  const result = path.resolve(opts.files[1] ?? source.replace(/\.typ$/, "") + ".pdf");
  return { root: path.resolve(opts.root ?? path.dirname(source)), source, result, standard: opts.standards[0] };
}

// Packages are never downloaded: a document that imports one fails with a text that says so.
// (The application runs Typst without a network as well; the proxy that leads nowhere
// also stops a download where it cannot.)
for (const name of ["HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"]) {
  process.env[name] = "http://127.0.0.1:9";
}
for (const name of ["NO_PROXY", "no_proxy"]) delete process.env[name];

function packageMessage(message) {
  if (!/package/i.test(message)) return null;
  const url = message.match(/packages\.typst\.org\/([\w-]+)\/([\w-]+?)-(\d[\w.-]*?)\.tar/);
  const spec = message.match(/@[\w-]+\/[\w-]+:[\w.-]+/);
  const name = url ? `@${url[1]}/${url[2]}:${url[3]}` : spec?.[0];
  return `this document imports the Typst package ${name ?? "it names"}; packages are not downloaded`;
}

function report(kind, error) {
  if (!error) return;
  for (const d of error.shortDiagnostics ?? []) {
    const where = d.path ? ` (${d.path}${d.range ? ` ${d.range}` : ""})` : "";
    const message = (kind === "error" && packageMessage(d.message)) || d.message;
    process.stderr.write(`${kind}: ${message}${where}\n`);
  }
}

const { NodeCompiler } = require("@myriaddreamin/typst-ts-node-compiler");
const job = parse(process.argv.slice(2));
if (path.relative(job.root, job.source).startsWith("..")) usage(`source file must be contained in project root`);

const compiler = NodeCompiler.create({ workspace: job.root });
const compiled = compiler.compile({ mainFilePath: job.source });
report("warning", compiled.takeWarnings());
if (compiled.hasError() || !compiled.result) {
  report("error", compiled.takeError() ?? compiled.takeDiagnostics());
  process.exit(1);
}
let pdf;
try {
  pdf = compiler.pdf(compiled.result, job.standard ? { pdfStandard: job.standard } : {});
} catch (error) {
  process.stderr.write(`error: ${error.message ?? error}\n`);
  process.exit(1);
}
// Written beside the result and renamed, so a stopped run never leaves half a PDF under its name.
const part = `${job.result}.${process.pid}.part`;
try {
  writeFileSync(part, pdf);
  renameSync(part, job.result);
} catch (error) {
  rmSync(part, { force: true });
  process.stderr.write(`error: cannot write ${job.result}: ${error.message}\n`);
  process.exit(1);
}
