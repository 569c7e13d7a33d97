// What the pandoc launcher and the pandoc service share: pandoc's command line made
// absolute, the folders a run may see, and runs of the compiled pandoc.wasm, each in a
// worker thread of its own (pandoc-worker.mjs).
//
// --sandbox is enforced here rather than by pandoc: pandoc's own sandbox also refuses
// the pictures a document refers to, so no picture would reach a DOCX, an EPUB, a
// self-contained HTML page or the media folder for Typst. Instead pandoc sees only the
// folders named on its command line (the inputs' folders, the resource path, the
// output's folder and the media folder's parent) and nothing else of the disk.
import { readFileSync, realpathSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Worker } from "node:worker_threads";

const here = path.dirname(fileURLToPath(import.meta.url));
const wasmFile = process.env.RUVO_PANDOC_WASM || path.join(here, "..", "pandoc-wasm", "pandoc.wasm");
const workerFile = path.join(here, "pandoc-worker.mjs");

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

// Relative paths are taken from `cwd`: WASI has no working folder.
export function parse(argv, cwd = process.cwd()) {
  const absolute = (p) => (p === "-" ? p : path.resolve(cwd, p));
  const absoluteList = (list) => list.split(":").map((p) => (p === "" ? p : path.resolve(cwd, p))).join(":");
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

export function preopens(parsed) {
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


// The compiled pandoc.wasm. Compiling costs most of a cold run, so a process does it once.
export async function compile() {
  let bytes;
  try {
    bytes = readFileSync(wasmFile);
  } catch (error) {
    throw new Error(`cannot load ${wasmFile}: ${error.message}`);
  }
  return WebAssembly.compile(bytes);
}

// The compiled module, or the process ends with pandoc's "cannot run" status and the reason.
export async function compileOrExit() {
  try {
    return await compile();
  } catch (error) {
    process.stderr.write(`pandoc: ${error.message}\n`);
    process.exit(127);
  }
}

// The compiled module, compiled on a thread of its own at the niceness (see
// pandoc-worker.mjs); null when it cannot be compiled there.
export function compileInThread(niceness) {
  return new Promise((resolve) => {
    const worker = new Worker(workerFile, { workerData: { wasmFile, niceness } });
    worker.once("message", (message) => resolve(message.compiled ?? null));
    worker.once("error", () => resolve(null));
    worker.once("exit", () => resolve(null));
  });
}

// Runs pandoc, each run on a fresh instance in a worker of its own. With `spares`, that
// many workers are made ready while nothing asks for them, so a run does not wait for the
// instantiation (about half of what is left once the module is compiled). Instantiating
// takes a processor for most of a second: a spare taken is replaced only once its run has
// ended, so that a lone conversion has the processors to itself; a run that finds none
// ready makes its own.
export class Pandoc {
  #module;
  #spareCount;
  #spares = [];
  #closed = false;

  constructor(module, { spares = 0 } = {}) {
    this.#module = module;
    this.#spareCount = spares;
    this.#replenish();
  }

  #replenish(count = this.#spareCount) {
    while (!this.#closed && this.#spares.length < count) this.#spares.push(this.#worker());
  }

  #worker(niceness = 0) {
    const worker = new Worker(workerFile, { workerData: { module: this.#module, niceness } });
    const ended = new Promise((resolve) => {
      worker.on("message", (message) => {
        if (message.exit !== undefined) resolve({ code: message.exit, failure: message.failure });
      });
      worker.once("error", (error) => resolve({ code: 1, failure: error.message }));
      worker.once("exit", () => resolve({ code: 1, failure: "pandoc ended without an exit code" }));
    });
    return { worker, ended };
  }

  // Runs the parsed command line with the given standard file descriptors. `done`
  // resolves with { code, failure } once pandoc has ended (what is left of its worker
  // goes meanwhile: pandoc writes nothing more); `cancel` ends it at once. A run at a
  // niceness gets a worker of its own: the spares are kept for runs at the service's own
  // priority, as a thread's lowered priority stays.
  run(parsed, { stdin, stdout, stderr, niceness = 0 }) {
    const ownWorker = niceness !== 0 || this.#spares.length === 0;
    const { worker, ended } = ownWorker ? this.#worker(niceness) : this.#spares.shift();
    worker.postMessage({ args: parsed.args, preopens: preopens(parsed), stdin, stdout, stderr });
    let cancelled = false;
    const done = ended.then((result) => {
      worker.terminate();
      this.#replenish();
      return cancelled ? { code: null } : result;
    });
    const cancel = () => {
      cancelled = true;
      worker.terminate();
    };
    return { done, cancel };
  }

  // Ends the spare workers, and makes no more, so that the process can end.
  close() {
    this.#closed = true;
    for (const spare of this.#spares) spare.worker.terminate();
    this.#spares = [];
  }
}
