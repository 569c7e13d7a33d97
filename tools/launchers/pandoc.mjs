// The `pandoc` command of the program folder: pandoc 3 compiled to WebAssembly, run by
// Node's WASI host with the real file system, so it takes pandoc's own command line.
//
// --sandbox is enforced here rather than by pandoc: pandoc's own sandbox also refuses
// the pictures a document refers to, so no picture would reach a DOCX, an EPUB, a
// self-contained HTML page or the media folder for Typst. Instead pandoc sees only the
// folders named on its command line (the inputs' folders, the resource path, the
// output's folder and the media folder's parent) and nothing else of the disk.
import { readFileSync, realpathSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { WASI } from "node:wasi";

const here = path.dirname(fileURLToPath(import.meta.url));
const wasmFile = process.env.RUVO_PANDOC_WASM || path.join(here, "..", "pandoc-wasm", "pandoc.wasm");

// Options whose value is the next argument (pandoc also takes "--name=value").
const takesValue = new Set([
  "-f", "-r", "-t", "-w", "-o", "-V", "-M", "-L", "-F", "-c", "-H", "-B", "-A", "-d", "-D",
  "--from", "--read", "--to", "--write", "--output", "--variable", "--metadata", "--metadata-file",
  "--lua-filter", "--filter", "--css", "--include-in-header", "--include-before-body",
  "--include-after-body", "--data-dir", "--template", "--resource-path", "--extract-media",
  "--reference-doc", "--defaults", "--print-default-template", "--print-default-data-file",
  "--epub-cover-image", "--epub-metadata", "--epub-embed-font", "--bibliography", "--csl",
  "--citation-abbreviations", "--syntax-definition", "--highlight-style", "--abbreviations",
  "--log", "--request-header", "--id-prefix", "--title-prefix", "--tab-stop", "--columns",
  "--dpi", "--wrap", "--eol", "--toc-depth", "--shift-heading-level-by", "--number-offset",
  "--top-level-division", "--email-obfuscation", "--pdf-engine", "--pdf-engine-opt",
]);
// Options whose value names a file or folder; WASI has no working folder, so they are made absolute.
const pathValued = new Set(["-o", "--output", "--extract-media", "--reference-doc", "--data-dir",
  "--template", "--metadata-file", "--epub-cover-image", "--epub-metadata", "-c", "--css",
  "-H", "-B", "-A", "--include-in-header", "--include-before-body", "--include-after-body",
  "-L", "--lua-filter", "--bibliography", "--csl", "--log", "-d", "--defaults"]);

const absolute = (p) => (p === "-" ? p : path.resolve(p));
const absoluteList = (list) => list.split(":").map((p) => (p === "" ? p : path.resolve(p))).join(":");

function parse(argv) {
  const args = [];
  const inputs = [];
  let output = null, media = null, sandbox = false, options = true;
  const resources = [];
  const take = (name, value) => {
    if (name === "--resource-path") { value = absoluteList(value); resources.push(...value.split(":").filter(Boolean)); }
    else if (pathValued.has(name)) value = absolute(value);
    if (name === "-o" || name === "--output") output = value;
    if (name === "--extract-media") media = value;
    return value;
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (options && arg === "--") { options = false; args.push(arg); continue; }
    if (options && arg === "--sandbox") { sandbox = true; continue; }
    if (options && arg.startsWith("--") && arg.includes("=")) {
      const at = arg.indexOf("=");
      const name = arg.slice(0, at);
      args.push(`${name}=${take(name, arg.slice(at + 1))}`);
    } else if (options && takesValue.has(arg) && i + 1 < argv.length) {
      args.push(arg, take(arg, argv[++i]));
    } else if (options && arg.length > 1 && arg.startsWith("-")) {
      args.push(arg);
    } else {
      const input = absolute(arg);
      if (input !== "-") inputs.push(input);
      args.push(input);
    }
  }
  return { args, inputs, output, media, resources, sandbox };
}

// The real folder, or nothing when it does not exist: a missing folder is never widened
// to an ancestor, and pandoc then fails on the path itself.
function realFolder(dir) {
  try { return realpathSync(dir); } catch { return null; }
}

function preopens(parsed) {
  if (!parsed.sandbox) return { "/": "/" };
  const folders = [...parsed.inputs.map((input) => path.dirname(input)), ...parsed.resources];
  if (parsed.output && parsed.output !== "-") folders.push(path.dirname(parsed.output));
  if (parsed.media) folders.push(path.dirname(parsed.media));
  // Each folder is seen under the name the command line uses and, when a link leads
  // there, under its real name too, which is where pandoc's own lookups may end up.
  const map = {};
  for (const folder of folders) {
    const real = realFolder(folder);
    if (real === null) continue;
    map[real] = real;
    if (folder !== real) map[folder] = real;
  }
  return map;
}

const parsed = parse(process.argv.slice(2));
const wasi = new WASI({
  version: "preview1",
  args: ["pandoc", ...parsed.args],
  env: { LANG: "C.UTF-8" },
  preopens: preopens(parsed),
  // This build prints its fatal errors on standard output. With the document going to a
  // file nothing else belongs there, so they join the warnings on standard error.
  stdout: parsed.output && parsed.output !== "-" ? 2 : 1,
  returnOnExit: true,
});
let module;
try {
  module = await WebAssembly.compile(readFileSync(wasmFile));
} catch (error) {
  process.stderr.write(`pandoc: cannot load ${wasmFile}: ${error.message}\n`);
  process.exit(127);
}
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
