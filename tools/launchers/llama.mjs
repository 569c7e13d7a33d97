// The `llama` command of the program folder: llama.cpp (the @fugood/llama.node add-on,
// built for the processor) behind the command line of llama.cpp's completion program:
//   llama -m MODEL -f PROMPT_FILE [-n N] [-c CTX] [-t THREADS] [--temp T] [--top-p P]
//         [--repeat-penalty R] [-no-cnv] [--no-display-prompt] [--no-warmup]
// It completes the prompt file's text as it stands (no chat template: the prompt carries its
// own markers) and prints only the generated text on standard output, followed by
// " [end of text]" when the model ends the answer itself. Usage errors end with code 2,
// every other failure with one line on standard error and code 1.
//
// The add-on's own chatter goes to the process's standard output from native code, where
// nothing in JavaScript can hold it back. So this file runs twice: the first process only
// starts the second, whose standard output is discarded and which writes the answer to
// descriptor 3, the first process's standard output.
import { spawn } from "node:child_process";
import { closeSync, fstatSync, openSync, readFileSync, readSync, writeSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import { fileURLToPath } from "node:url";
import { Worker } from "node:worker_threads";
import { exitWithUsage, fail } from "./command-errors.mjs";

const ENGINE_ROLE = "RUVO_LLAMA_ENGINE";
const ANSWER_FD = 3;
const PHASE_FD = 4;
const USAGE =
  "usage: llama -m MODEL -f PROMPT_FILE [-n N] [-c CTX] [-t THREADS] [--temp T] [--top-p P] " +
  "[--repeat-penalty R] [-no-cnv] [--no-display-prompt] [--no-warmup]";

function usage(text) {
  exitWithUsage(text, USAGE);
}

const integer = (text) => (/^-?\d+$/.test(text) ? Number(text) : NaN);
const decimal = (text) => (/^-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text) ? Number(text) : NaN);

// Option name -> [setting, reader of its value]; flags have no reader.
const OPTIONS = {
  "-m": ["model", String],
  "--model": ["model", String],
  "-f": ["file", String],
  "--file": ["file", String],
  "-n": ["predict", integer],
  "--n-predict": ["predict", integer],
  "--predict": ["predict", integer],
  "-c": ["context", integer],
  "--ctx-size": ["context", integer],
  "-t": ["threads", integer],
  "--threads": ["threads", integer],
  "--temp": ["temperature", decimal],
  "--top-p": ["topP", decimal],
  "--repeat-penalty": ["repeatPenalty", decimal],
  "-no-cnv": null,
  "--no-conversation": null,
  "--no-display-prompt": null,
  "--no-warmup": null,
};

// llama.cpp's defaults for whatever the command line leaves out.
function parse(argv) {
  const opts = {
    model: null,
    file: null,
    predict: -1,
    context: 4096,
    threads: Math.max(1, Math.min(8, os.availableParallelism())),
    temperature: 0.8,
    topP: 0.95,
    repeatPenalty: 1.0,
  };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value = null;
    if (arg.startsWith("--") && arg.includes("=")) [arg, value] = [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)];
    if (!Object.hasOwn(OPTIONS, arg)) usage(`unknown option ${arg}`);
    const option = OPTIONS[arg];
    if (option === null) {
      if (value !== null) usage(`${arg} takes no value`);
      continue;
    }
    if (value === null) {
      if (i + 1 >= argv.length) usage(`${arg} needs a value`);
      value = argv[++i];
    }
    const [setting, read] = option;
    const parsed = read(value);
    if (Number.isNaN(parsed)) usage(`${arg} needs a number, not '${value}'`);
    opts[setting] = parsed;
  }
  if (opts.model === null) usage("give the model with -m");
  if (opts.file === null) usage("give the prompt file with -f");
  if (opts.context < 0) usage("-c must not be negative");
  if (opts.threads < 1) usage("-t must be at least 1");
  if (opts.predict < -2) usage("-n must be -1, -2 or more");
  return opts;
}

// The first process: parses the line (so usage errors need no model), then runs the
// engine process and ends as it ends. Both share the process group the caller kills.
// The add-on crashes instead of throwing on a file it cannot load, so the engine says
// on descriptor 4 when the model is in; a crash before that is a model that failed to load.
function start() {
  const opts = parse(process.argv.slice(2));
  const engine = spawn(process.execPath, ["--no-warnings", fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    env: { ...process.env, [ENGINE_ROLE]: String(process.pid) },
    // Its standard error is ours; its descriptor 3 is our standard output.
    stdio: ["ignore", "ignore", 2, 1, "pipe"],
  });
  let loaded = false;
  engine.stdio[PHASE_FD].on("data", () => (loaded = true));
  engine.on("error", (error) => fail(`cannot start the engine: ${error.message}`));
  engine.on("close", (code, signal) => {
    if (code !== null) process.exit(code);
    fail(loaded ? `the engine stopped on ${signal}` : `failed to load model '${opts.model}'`);
  });
}

function readPrompt(file) {
  try {
    return readFileSync(file, "utf8");
  } catch (error) {
    fail(`failed to read the prompt file '${file}': ${error.code === "ENOENT" ? "no such file" : error.message}`);
  }
}

// The reasons the add-on would only crash on.
function checkModelFile(model) {
  const bad = (reason) => fail(`failed to load model '${model}': ${reason}`);
  let fd;
  try {
    fd = openSync(model, "r");
  } catch (error) {
    bad(error.code === "ENOENT" ? "no such file" : error.message);
  }
  if (!fstatSync(fd).isFile()) bad("not a file");
  const magic = Buffer.alloc(4);
  const read = readSync(fd, magic, 0, 4, 0);
  closeSync(fd);
  if (read < 4 || magic.toString("latin1") !== "GGUF") bad("not a GGUF model file");
}

function writeAnswer(text) {
  const bytes = Buffer.from(text, "utf8");
  for (let done = 0; done < bytes.length; ) done += writeSync(ANSWER_FD, bytes, done);
}

// Ends this process too when the first one is gone without taking the group with it.
// The watch runs on a thread of its own: while the answer is made, the add-on's per-token
// callbacks keep the main thread's event loop from ever reaching a timer or a pipe's end.
function watchLauncher(launcher) {
  const watch = `
    const { workerData: launcher } = require("node:worker_threads");
    setInterval(() => {
      try {
        process.kill(launcher, 0);
      } catch (error) {
        if (error.code === "ESRCH") process.kill(process.pid, "SIGTERM");
      }
    }, 250);`;
  new Worker(watch, { eval: true, workerData: launcher }).unref();
}

// The second process: the completion itself.
async function complete() {
  const opts = parse(process.argv.slice(2));
  const prompt = readPrompt(opts.file);
  if (prompt.length === 0) fail("the prompt file is empty");

  watchLauncher(Number(process.env[ENGINE_ROLE]));

  checkModelFile(opts.model);
  const require = createRequire(import.meta.url);
  const { loadModel } = require("@fugood/llama.node");
  let context;
  try {
    context = await loadModel({
      model: opts.model,
      n_ctx: opts.context,
      n_threads: opts.threads,
      n_gpu_layers: 0,
      n_parallel: 1,
    });
  } catch (error) {
    fail(`failed to load model '${opts.model}': ${error.message ?? error}`);
  }
  writeSync(PHASE_FD, "loaded\n");

  // -c 0 takes the context the model was trained with, as llama.cpp does.
  const { metadata } = context.getModelInfo();
  const trained = Number(metadata[`${metadata["general.architecture"]}.context_length`]);
  const nCtx = opts.context === 0 ? trained || 4096 : opts.context;
  // Counted as llama.cpp's completion program counts before it refuses a prompt.
  const { tokens } = await context.tokenize(prompt);
  const addsBos = metadata["tokenizer.ggml.add_bos_token"] !== "false";
  const promptTokens = tokens.length + (addsBos ? 1 : 0);
  if (promptTokens > nCtx - 4) fail(`prompt is too long (${promptTokens} tokens, max ${nCtx - 4})`);

  // Sampling as llama.cpp's completion program does it. The add-on's own defaults differ:
  // XTC among them, which now and then drops the likeliest tokens.
  const result = await context.completion(
    {
      prompt,
      n_predict: opts.predict === -2 ? nCtx - promptTokens : opts.predict,
      temperature: opts.temperature,
      top_p: opts.topP,
      top_k: 40,
      min_p: 0.05,
      typical_p: 1.0,
      penalty_repeat: opts.repeatPenalty,
      penalty_last_n: 64,
      penalty_freq: 0,
      penalty_present: 0,
      dry_multiplier: 0,
      xtc_probability: 0,
      xtc_threshold: 0.1,
      mirostat: 0,
    },
  );
  // Written whole at the end: the add-on's token callbacks may still be queued when the
  // completion resolves, so a streamed answer could end up out of order.
  writeAnswer(result.text + (result.stopped_eos ? " [end of text]\n" : "\n"));
  await context.release();
  process.exit(0);
}

if (process.env[ENGINE_ROLE]) {
  complete().catch((error) => fail(error.message ?? String(error)));
} else {
  start();
}
