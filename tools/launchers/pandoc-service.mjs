// The `pandoc-service` command of the program folder: pandoc runs for the application,
// which starts it once and keeps it for as long as it runs, so pandoc.wasm is compiled
// once rather than for every conversion.
//
// Standard input carries one JSON request per line:
//   {"id": 7, "cwd": "/folder", "args": [pandoc's command line]}   runs pandoc
//   {"cancel": 7}                                                 ends run 7 at once
// Standard output carries one JSON reply per run, once pandoc has ended:
//   {"id": 7, "code": 0, "lines": [the last lines pandoc printed]}   code null: cancelled
// Each run sees only the folders its own command line names (see pandoc-host.mjs).
// The service ends when its standard input closes, which is also how it notices that
// the application is gone.
//
// With --warm-up (the application starts the service before anyone asks for it), it
// first converts a small document of its own, twice: V8 compiles the functions a
// conversion uses most into faster code once they have run for a while, and keeps that
// code for the runs after. A service warming up lowers that while, so that its own runs
// leave most of a real conversion's work compiled so (one run at the usual threshold
// left the first real conversion a third slower than the ones after it). What
// it does for itself (compiling pandoc.wasm, the warm-up's run) runs on threads at low
// priority, so it yields to whatever the user does meanwhile; the runs asked for run at
// normal priority, never behind it.
import { closeSync, fstatSync, mkdirSync, openSync, readSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { randomUUID } from "node:crypto";
import os from "node:os";
import path from "node:path";
import v8 from "node:v8";
import { Pandoc, compileInThread, compileOrExit, parse } from "./pandoc-host.mjs";
import { reply, serveRequests } from "./service-loop.mjs";

const linesKept = 20;
const tailBytes = 16384;
const warmUpNiceness = 10;

const warmUpRuns = 2;

const warmingUp = process.argv.includes("--warm-up");
if (warmingUp) v8.setFlagsFromString("--wasm-tiering-budget=1000000");
const nothing = openSync("/dev/null", "r");
const runs = new Map();

let pandoc = null;

function serving(module) {
  // One instance ready: a second (about 100 MB more) made neither the first conversion
  // nor a batch measurably faster (bench/README.md).
  pandoc ??= new Pandoc(module, { spares: 1 });
  return pandoc;
}

// Warming up, the module is compiled at low priority (null when that failed); otherwise at once.
const compiledQuietly = warmingUp ? compileInThread(warmUpNiceness) : Promise.resolve(null);
compiledQuietly.then((module) => module && serving(module));
let compiledAtOnce = warmingUp ? null : compileOrExit();

// A run asked for before the quiet compilation is done does not wait on a thread that
// yields to everything else: it compiles at normal priority too, and the first to end serves.
function ready() {
  if (pandoc) return Promise.resolve(pandoc);
  compiledAtOnce ??= compileOrExit();
  const quietly = compiledQuietly.then((module) => module ?? compiledAtOnce);
  return Promise.race([quietly, compiledAtOnce]).then(serving);
}

// A file of its own for what one run prints, gone from the folder as soon as it is open.
function openLog() {
  const file = path.join(os.tmpdir(), `ruvo-pandoc-${randomUUID()}.log`);
  const fd = openSync(file, "wx+", 0o600);
  unlinkSync(file);
  return fd;
}

function lastLines(fd) {
  const size = fstatSync(fd).size;
  const length = Math.min(size, tailBytes);
  const buffer = Buffer.alloc(length);
  readSync(fd, buffer, 0, length, size - length);
  const lines = buffer.toString("utf8").split(/\r?\n/).filter((line) => line.trim() !== "");
  if (length < size) lines.shift();  // the first line is cut
  return lines.slice(-linesKept);
}

function start(request) {
  const { id } = request;
  if (!Array.isArray(request.args) || runs.has(id)) {
    reply({ id, code: 2, lines: ["pandoc-service: a request needs a new id and an argument list"] });
    return;
  }
  const parsed = parse(request.args.map(String), typeof request.cwd === "string" ? request.cwd : process.cwd());
  // Cancelled before pandoc is ready, the run never starts.
  const pending = { cancelled: false };
  pending.cancel = () => { pending.cancelled = true; };
  runs.set(id, pending);
  ready().then((pandoc) => {
    if (pending.cancelled) {
      runs.delete(id);
      reply({ id, code: null, lines: [] });
      return;
    }
    const log = openLog();
    // Pandoc's fatal errors come on standard output in this build, and the document never
    // does (the application always names an output file): both go to the log.
    const run = pandoc.run(parsed, { stdin: nothing, stdout: log, stderr: log });
    pending.cancel = run.cancel;
    run.done.then(({ code, failure }) => {
      const lines = lastLines(log);
      closeSync(log);
      if (failure) lines.push(`pandoc: ${failure}`);
      runs.delete(id);
      reply({ id, code, lines: lines.slice(-linesKept) });
    });
  });
}

// A Markdown document with the parts documents are made of most, to Word in a private
// temporary folder; whatever becomes of it is no one's business. The folder goes also
// when the service ends during the warm-up.
let warmUpFolder = null;

async function warmUp() {
  const module = await compiledQuietly;
  if (module === null) return;  // the first run compiles it, and says why when it cannot
  const folder = path.join(os.tmpdir(), `ruvo-pandoc-warm-up-${randomUUID()}`);
  warmUpFolder = folder;
  let text = "# Warm-up\n\n";
  for (let i = 0; i < 60; i++) {
    text += `Paragraph ${i} has *emphasis*, **strength**, \`code\` and a [link](http://example.com).\n\n`;
    if (i % 20 === 0) text += `## Part ${i}\n\n- one\n- two\n\n| a | b |\n|---|---|\n| ${i} | x |\n\n`;
  }
  let discard = null;
  try {
    discard = openSync("/dev/null", "w");
    mkdirSync(folder, { mode: 0o700 });
    writeFileSync(path.join(folder, "in.md"), text);
    const parsed = parse(["-f", "markdown", "-t", "docx", "--standalone", "--sandbox", "-o", "out.docx", "in.md"], folder);
    const stdio = { stdin: nothing, stdout: discard, stderr: discard, niceness: warmUpNiceness };
    for (let run = 0; run < warmUpRuns; run++) await serving(module).run(parsed, stdio).done;
  } catch {
    // A warm-up that fails leaves the service as it would be without one.
  } finally {
    if (discard !== null) closeSync(discard);
    rmSync(folder, { recursive: true, force: true });
    warmUpFolder = null;
  }
}

if (warmingUp) warmUp();

serveRequests("pandoc-service", {
  start,
  cancel: (id) => runs.get(id)?.cancel(),
  close: () => {
    for (const run of runs.values()) run.cancel();
    pandoc?.close();
    if (warmUpFolder !== null) rmSync(warmUpFolder, { recursive: true, force: true });
  },
});
