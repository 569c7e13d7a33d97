// One pandoc run in a worker thread of its own: a fresh instance of the compiled module
// for every run, so nothing of one document is left in the memory of the next. Given no
// module, the worker compiles pandoc.wasm instead and hands the module over.
//
// With a niceness, the worker first lowers the priority of its own thread by that much,
// as `nice -n` would a process's. On Linux that is the thread's alone: the service and
// the workers it makes later keep theirs, which a process could not raise back once lowered.
//
// The instance is made before the run is known (a warm spare), with imports that call
// the WASI host made for the run once it arrives. pandoc's exit does not throw through
// the WebAssembly frames, as WASI's returnOnExit would (V8 has crashed unwinding that
// exception on ordinary documents): the exit code goes to the parent and the thread
// waits to be ended.
import { readFileSync } from "node:fs";
import os from "node:os";
import { parentPort, workerData } from "node:worker_threads";
import { WASI } from "node:wasi";

const namespace = "wasi_snapshot_preview1";

async function serveOneRun(module) {
  let host = null;
  const forwarded = {};
  for (const name of Object.keys(new WASI({ version: "preview1" }).wasiImport)) {
    forwarded[name] = (...args) => host[name](...args);
  }
  const asleep = new Int32Array(new SharedArrayBuffer(4));
  forwarded.proc_exit = (code) => {
    parentPort.postMessage({ exit: code });
    for (;;) Atomics.wait(asleep, 0, 0);
  };

  const instance = await WebAssembly.instantiate(module, { [namespace]: forwarded });
  parentPort.postMessage({ ready: true });

  parentPort.once("message", (run) => {
    const wasi = new WASI({
      version: "preview1",
      args: ["pandoc", ...run.args],
      env: { LANG: "C.UTF-8" },
      preopens: run.preopens,
      stdin: run.stdin,
      stdout: run.stdout,
      stderr: run.stderr,
      returnOnExit: false,
    });
    host = wasi.wasiImport;
    let code = 0;
    try {
      wasi.start(instance);
    } catch (error) {
      // A trap (pandoc's own stack or heap overflowing) ends up here.
      run.failure = String(error?.message ?? error);
      code = 1;
    }
    parentPort.postMessage({ exit: code, failure: run.failure });
  });
}

if (workerData.niceness) os.setPriority(Math.min(19, os.getPriority() + workerData.niceness));
if (workerData.module) await serveOneRun(workerData.module);
else parentPort.postMessage({ compiled: new WebAssembly.Module(readFileSync(workerData.wasmFile)) });
