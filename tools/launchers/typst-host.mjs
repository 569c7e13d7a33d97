// What the typst command and the typst service share: the command line the engines
// build, no package downloads, Typst's diagnostics as the Typst program prints them, and
// the PDF written beside its result and renamed into place.
//   typst compile [--root DIR] [--pdf-standard STD] SOURCE [RESULT]
import { renameSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(import.meta.url);

export const usageLine = "usage: typst compile [--root DIR] [--pdf-standard STD] SOURCE [RESULT]";

export class UsageError extends Error {}

export function loadCompiler() {
  return require("@myriaddreamin/typst-ts-node-compiler").NodeCompiler;
}

export function version() {
  return require("@myriaddreamin/typst-ts-node-compiler/package.json").version;
}

// Relative paths are taken from `cwd`. Throws UsageError.
export function parse(argv, cwd = process.cwd()) {
  if (argv[0] !== "compile" && argv[0] !== "c") throw new UsageError("the only command is compile");
  const opts = { root: null, standards: [], files: [] };
  for (let i = 1; i < argv.length; i++) {
    let arg = argv[i];
    let value = null;
    if (arg.startsWith("--") && arg.includes("=")) [arg, value] = [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)];
    const next = () => {
      if (value !== null) return value;
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--root") opts.root = next();
    else if (arg === "--pdf-standard") opts.standards.push(...next().split(","));
    else if (arg === "--") opts.files.push(...argv.slice(i + 1)), (i = argv.length);
    else if (arg.startsWith("-") && arg !== "-") throw new UsageError(`unknown option ${arg}`);
    else opts.files.push(arg);
  }
  if (opts.files.length < 1 || opts.files.length > 2) throw new UsageError("give one source file and at most one result file");
  if (opts.standards.length > 1) throw new UsageError("give one PDF standard");
  const source = path.resolve(cwd, opts.files[0]);
  const result = path.resolve(cwd, opts.files[1] ?? source.replace(/\.typ$/, "") + ".pdf");
  const root = path.resolve(cwd, opts.root ?? path.dirname(source));
  if (path.relative(root, source).startsWith("..")) throw new UsageError("source file must be contained in project root");
  return { root, source, result, standard: opts.standards[0] };
}

// Packages are never downloaded: a document that imports one fails with a text that says so.
// (The application runs Typst without a network as well; the proxy that leads nowhere
// also stops a download where it cannot.)
export function blockDownloads() {
  for (const name of ["HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"]) {
    process.env[name] = "http://127.0.0.1:9";
  }
  for (const name of ["NO_PROXY", "no_proxy"]) delete process.env[name];
}

function packageMessage(message) {
  if (!/package/i.test(message)) return null;
  const url = message.match(/packages\.typst\.org\/([\w-]+)\/([\w-]+?)-(\d[\w.-]*?)\.tar/);
  const spec = message.match(/@[\w-]+\/[\w-]+:[\w.-]+/);
  const name = url ? `@${url[1]}/${url[2]}:${url[3]}` : spec?.[0];
  return `this document imports the Typst package ${name ?? "it names"}; packages are not downloaded`;
}

function diagnostics(kind, error) {
  const lines = [];
  for (const d of error?.shortDiagnostics ?? []) {
    const where = d.path ? ` (${d.path}${d.range ? ` ${d.range}` : ""})` : "";
    const message = (kind === "error" && packageMessage(d.message)) || d.message;
    lines.push(`${kind}: ${message}${where}`);
  }
  return lines;
}

// Compiles the source with the compiler and writes the PDF at `result`. Answers the
// exit code (0 or 1) and the lines Typst prints: its warnings, then its errors.
export function compileToPdf(compiler, { source, result, standard }, compileOptions = {}) {
  const compiled = compiler.compile({ mainFilePath: source, ...compileOptions });
  const lines = diagnostics("warning", compiled.takeWarnings());
  if (compiled.hasError() || !compiled.result) {
    lines.push(...diagnostics("error", compiled.takeError() ?? compiled.takeDiagnostics()));
    return { code: 1, lines };
  }
  let pdf;
  try {
    pdf = compiler.pdf(compiled.result, standard ? { pdfStandard: standard } : {});
  } catch (error) {
    lines.push(`error: ${error.message ?? error}`);
    return { code: 1, lines };
  }
  // Written beside the result and renamed, so a stopped run never leaves half a PDF under its name.
  const part = `${result}.${process.pid}.part`;
  try {
    writeFileSync(part, pdf);
    renameSync(part, result);
  } catch (error) {
    rmSync(part, { force: true });
    lines.push(`error: cannot write ${result}: ${error.message}`);
    return { code: 1, lines };
  }
  return { code: 0, lines };
}
