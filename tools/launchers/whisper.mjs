// The `whisper` command of the program folder: whisper.cpp 1.9 as a Node add-on, behind
// the command line of whisper.cpp's program that the subtitle engine builds:
//   whisper -m MODEL -f WAV -osrt [-of OUTBASE] [-l LANG] [-t THREADS] [-pp] [-ml N] [-sow] [-tr]
// It writes OUTBASE.srt (OUTBASE defaults to the WAV path). whisper.cpp's own logs and the
// progress lines go to standard error; standard output stays silent. Failures that
// whisper.cpp lets pass with exit code 0 (an unknown language, an unreadable input) end
// here with a message and code 1; a bad command line ends with code 2.
import { closeSync, openSync, readFileSync, readSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { exitWithUsage, fail } from "./command-errors.mjs";

const require = createRequire(import.meta.url);

// whisper.cpp's language codes, in its own order.
const LANGUAGES = new Set(
  ("en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th ur hr bg lt la mi " +
    "ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr pa si km sn yo so af oc ka be tg sd " +
    "gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha ba jw su yue").split(" "),
);

const USAGE = "usage: whisper -m MODEL -f WAV -osrt [-of OUTBASE] [-l LANG] [-t THREADS] [-pp] [-ml N] [-sow] [-tr]";

function usage(text) {
  exitWithUsage(text, USAGE);
}

function parse(argv) {
  const opts = { model: null, file: null, srt: false, outBase: null, language: "en", threads: 4 };
  Object.assign(opts, { progress: false, maxLen: 0, splitOnWord: false, translate: false });
  const count = (name, text, min) => {
    if (!/^\d+$/.test(text) || Number(text) < min) usage(`${name} needs a whole number of at least ${min}`);
    return Number(text);
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) usage(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "-m" || arg === "--model") opts.model = next();
    else if (arg === "-f" || arg === "--file") opts.file = next();
    else if (arg === "-osrt" || arg === "--output-srt") opts.srt = true;
    else if (arg === "-of" || arg === "--output-file") opts.outBase = next();
    else if (arg === "-l" || arg === "--language") opts.language = next();
    else if (arg === "-t" || arg === "--threads") opts.threads = count(arg, next(), 1);
    else if (arg === "-pp" || arg === "--print-progress") opts.progress = true;
    else if (arg === "-ml" || arg === "--max-len") opts.maxLen = count(arg, next(), 0);
    else if (arg === "-sow" || arg === "--split-on-word") opts.splitOnWord = true;
    else if (arg === "-tr" || arg === "--translate") opts.translate = true;
    else usage(`unknown option ${arg}`);
  }
  if (opts.model === null) usage("give the model with -m");
  if (opts.file === null) usage("give the audio file with -f");
  if (!opts.srt) usage("give -osrt: SubRip is the one output this program writes");
  opts.outBase ??= opts.file;
  return opts;
}

// The samples of a WAV file holding 16 kHz mono signed 16-bit PCM, as whisper.cpp reads
// them; anything else is refused rather than resampled, so the caller's conversion stays
// the one place where audio is shaped.
function readWav(path) {
  let bytes;
  try {
    bytes = readFileSync(path);
  } catch (error) {
    fail(`cannot read the audio file ${path}: ${error.message}`);
  }
  const text = (at, length) => bytes.toString("latin1", at, at + length);
  if (bytes.length < 12 || text(0, 4) !== "RIFF" || text(8, 4) !== "WAVE") fail(`${path} is not a WAV file`);
  let format = null;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = text(at, 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === "fmt " && size >= 16 && body + 16 <= bytes.length) {
      let tag = bytes.readUInt16LE(body);
      // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its GUID.
      if (tag === 0xfffe && size >= 40 && body + 26 <= bytes.length) tag = bytes.readUInt16LE(body + 24);
      format = { tag, channels: bytes.readUInt16LE(body + 2), rate: bytes.readUInt32LE(body + 4), bits: bytes.readUInt16LE(body + 14) };
    } else if (id === "data") {
      if (format === null) fail(`${path} has its audio before its format`);
      const { tag, channels, rate, bits } = format;
      if (tag !== 1 || channels !== 1 || rate !== 16000 || bits !== 16) {
        const kind = tag === 1 ? `${bits}-bit PCM` : `format ${tag}`;
        fail(`${path} must hold 16 kHz mono 16-bit PCM; it holds ${rate} Hz, ${channels} channel(s), ${kind}`);
      }
      // A streamed WAV may leave its data size unset; the samples then run to the end.
      const end = Math.min(bytes.length, body + size);
      const samples = new ArrayBuffer((end - body) & ~1);
      new Uint8Array(samples).set(bytes.subarray(body, body + samples.byteLength));
      return samples;
    }
    at = body + size + (size & 1);
  }
  fail(`${path} has no audio data`);
}

function checkReadable(path, what) {
  try {
    const fd = openSync(path, "r");
    try {
      readSync(fd, Buffer.alloc(1), 0, 1, 0);
    } finally {
      closeSync(fd);
    }
  } catch (error) {
    fail(`cannot read the ${what} ${path}: ${error.message}`);
  }
}

// Cuts a segment into cues of at most maxLen bytes (whisper.cpp counts bytes), between
// words with -sow or between characters without; a cut's time is placed in proportion to
// the text before it, on whisper's 10 ms grid.
function wrap(segment, maxLen, splitOnWord) {
  const total = Buffer.byteLength(segment.text);
  if (maxLen <= 0 || total <= maxLen) return [segment];
  const pieces = splitOnWord ? segment.text.split(/(?= )/) : Array.from(segment.text);
  const cues = [];
  let text = "";
  let length = 0;
  let offset = 0;
  const at = (bytes) => segment.t0 + Math.round(((segment.t1 - segment.t0) * bytes) / total / 10) * 10;
  for (const piece of pieces) {
    const size = Buffer.byteLength(piece);
    if (text !== "" && length + size > maxLen) {
      cues.push({ text, t0: at(offset - length), t1: at(offset) });
      text = "";
      length = 0;
    }
    text += piece;
    length += size;
    offset += size;
  }
  cues.push({ text, t0: at(offset - length), t1: segment.t1 });
  return cues;
}

function timestamp(ms) {
  const pad = (value, width) => String(value).padStart(width, "0");
  const whole = Math.max(0, Math.round(ms));
  const hours = Math.floor(whole / 3600000);
  const minutes = Math.floor(whole / 60000) % 60;
  const seconds = Math.floor(whole / 1000) % 60;
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(seconds, 2)},${pad(whole % 1000, 3)}`;
}

function srt(cues) {
  return cues.map((cue, i) => `${i + 1}\n${timestamp(cue.t0)} --> ${timestamp(cue.t1)}\n${cue.text}\n\n`).join("");
}

const job = parse(process.argv.slice(2));
if (job.language !== "auto" && !LANGUAGES.has(job.language)) fail(`unknown language '${job.language}'`);
checkReadable(job.model, "model file");
const samples = readWav(job.file);
const target = `${job.outBase}.srt`;
const part = `${target}.${process.pid}.part`;

const { initWhisper } = require("@fugood/whisper.node");
let context;
try {
  context = await initWhisper({ filePath: job.model, useGpu: false });
} catch (error) {
  fail(`${job.model} is not a whisper model whisper.cpp can load (${error.message ?? error})`);
}

// whisper.cpp's program prints in steps of 5 and names its callback in each line; its
// last window may end short of 100, which a finished run here always reports.
let printed = 0;
const report = (progress, last = false) => {
  if (job.progress && (progress >= printed + 5 || (last && progress > printed))) {
    printed = progress;
    process.stderr.write(`whisper_print_progress_callback: progress = ${String(progress).padStart(3)}%\n`);
  }
};

let result;
try {
  const run = context.transcribeData(samples, {
    language: job.language,
    translate: job.translate,
    maxThreads: job.threads,
    onProgress: (progress) => report(progress),
  });
  result = await run.promise;
} catch (error) {
  fail(`transcription failed: ${error.message ?? error}`);
}
report(100, true);

const cues = result.segments.flatMap((segment) => wrap(segment, job.maxLen, job.splitOnWord));
// Until now a stop request ends the process at once (the default action, worker threads
// included); from here it waits for the file to be complete, so that no half-written
// SubRip file stays behind.
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => {
    rmSync(part, { force: true });
    process.kill(process.pid, signal);
  });
}
try {
  writeFileSync(part, srt(cues));
  renameSync(part, target);
} catch (error) {
  rmSync(part, { force: true });
  fail(`cannot write ${target}: ${error.message}`);
}
await context.release();
process.exit(0);
