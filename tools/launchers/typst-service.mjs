// The `typst-service` command of the program folder: Typst compiles for the application,
// which starts it once and keeps it for as long as it runs, so that neither Node nor
// Typst and its fonts are loaded again for every document.
//
// Standard input carries one JSON request per line:
//   {"id": 7, "cwd": "/folder", "args": [typst's command line]}   compiles a document
//   {"cancel": 7}                                                ends run 7 at once
// Standard output carries one JSON reply per run, when it is over:
//   {"id": 7, "code": 0, "lines": [what Typst printed]}           code null: cancelled
// Each run goes to a compiler process of its own (typst-worker.mjs) that sees only its
// project root; a run that is cancelled, or whose process dies, ends that process alone.
// A warm spare is kept ready for the next run. The service ends when its standard input
// closes, which is also how it notices that the application is gone.
import { fork } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { reply, serveRequests } from "./service-loop.mjs";
import { UsageError, parse, usageLine } from "./typst-host.mjs";

const workerFile = path.join(path.dirname(fileURLToPath(import.meta.url)), "typst-worker.mjs");
// Compiler processes kept waiting, and how many may run at once (further runs wait for one).
const idleKept = 2;
const workersMost = Math.max(2, os.availableParallelism());
const linesKept = 20;
const workers = new Set();
const queue = [];
const ids = new Set();
let closing = false;

function idle() {
  return [...workers].filter((worker) => worker.request === null);
}

function startWorker() {
  const child = fork(workerFile, [], { execArgv: ["--no-warnings"], stdio: ["ignore", "ignore", "pipe", "ipc"] });
  const worker = { child, ready: false, request: null, cancelled: false, stderr: [] };
  workers.add(worker);
  createInterface({ input: child.stderr, crlfDelay: Infinity }).on("line", (line) => {
    if (line.trim() === "") return;
    worker.stderr.push(line);
    if (worker.stderr.length > linesKept) worker.stderr.shift();
  });
  child.on("message", (message) => {
    if (message.ready) {
      worker.ready = true;
    } else if (worker.request !== null) {
      finish(worker.request.id, message.code, message.lines ?? []);
      worker.request = null;
      if (queue.length === 0 && idle().length > idleKept) child.kill();
    }
    pump();
  });
  child.on("exit", (code, signal) => {
    workers.delete(worker);
    if (worker.request !== null) {
      if (worker.cancelled) {
        finish(worker.request.id, null, []);
      } else {
        // A signal's end is put in words by the application, from the code.
        const how = signal ? [] : [`typst ended unexpectedly (exit code ${code})`];
        const number = signal ? 128 + (os.constants.signals[signal] ?? 0) : code || 1;
        finish(worker.request.id, number, [...worker.stderr, ...how]);
      }
    }
    pump();
  });
  child.on("error", () => child.kill("SIGKILL"));
}

function finish(id, code, lines) {
  ids.delete(id);
  reply({ id, code, lines: lines.slice(-linesKept) });
}

// Gives waiting runs to ready compilers, starts compilers for runs that none will take
// soon, and keeps one ready for the next run.
function pump() {
  if (closing) return;
  for (const worker of idle()) {
    if (queue.length === 0) break;
    if (!worker.ready) continue;
    worker.request = queue.shift();
    worker.child.send({ args: worker.request.args, cwd: worker.request.cwd });
  }
  const starting = [...workers].filter((worker) => !worker.ready).length;
  let wanted = Math.max(queue.length - starting, idle().length === 0 ? 1 : 0);
  while (wanted-- > 0 && workers.size < workersMost + 1) startWorker();
}

function start(request) {
  const { id } = request;
  if (!Array.isArray(request.args) || ids.has(id)) {
    reply({ id, code: 2, lines: ["typst-service: a request needs a new id and an argument list"] });
    return;
  }
  const cwd = typeof request.cwd === "string" ? request.cwd : "/";
  const args = request.args.map(String);
  try {
    parse(args, cwd);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    reply({ id, code: 2, lines: [`error: ${error.message}`, usageLine] });
    return;
  }
  ids.add(id);
  queue.push({ id, args, cwd });
  pump();
}

function cancel(id) {
  const waiting = queue.findIndex((request) => request.id === id);
  if (waiting >= 0) {
    queue.splice(waiting, 1);
    finish(id, null, []);
    return;
  }
  for (const worker of workers) {
    if (worker.request?.id === id) {
      worker.cancelled = true;
      worker.child.kill("SIGKILL");
    }
  }
}

serveRequests("typst-service", {
  start: (request) => start(request ?? {}),
  cancel,
  close: () => {
    closing = true;
    for (const worker of workers) worker.child.kill("SIGKILL");
  },
});
pump();
