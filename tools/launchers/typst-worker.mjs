// One Typst compiler process of the typst service (typst-service.mjs). It loads Typst
// and the system's fonts once, then compiles the service's requests one at a time.
//
// Typst sees nothing of the disk but the run's project root: the compiler's own root is
// an empty folder of this process, and every regular file below the run's root is laid
// over it for that run alone (links are not followed), then taken away again. So a
// document reads neither the files of another run nor anything else, and the paths
// Typst names are those below the run's root.
import { lstatSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { UsageError, blockDownloads, compileToPdf, loadCompiler, parse, usageLine } from "./typst-host.mjs";

blockDownloads();
const workspace = mkdtempSync(path.join(os.tmpdir(), "typst-root-"));
const compiler = loadCompiler().create({ workspace });

function layFiles(root, under) {
  for (const name of readdirSync(root)) {
    const file = path.join(root, name);
    const status = lstatSync(file);
    if (status.isDirectory()) layFiles(file, path.join(under, name));
    else if (status.isFile()) compiler.mapShadow(path.join(under, name), readFileSync(file));
  }
}

function rootNamed(lines, root) {
  return lines.map((line) => line.split(workspace).join(root));
}

function compile({ args, cwd }) {
  let job;
  try {
    job = parse(args.map(String), typeof cwd === "string" ? cwd : "/");
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    return { code: 2, lines: [`error: ${error.message}`, usageLine] };
  }
  try {
    layFiles(job.root, workspace);
    const source = path.join(workspace, path.relative(job.root, job.source));
    const { code, lines } = compileToPdf(compiler, { ...job, source }, { resetRead: true });
    return { code, lines: rootNamed(lines, job.root) };
  } catch (error) {
    return { code: 1, lines: [`error: ${error.message ?? error}`] };
  } finally {
    compiler.resetShadow();
    compiler.evictCache(10);
  }
}

process.on("message", (request) => process.send(compile(request)));
process.on("disconnect", () => process.exit(0));
process.send({ ready: true });
