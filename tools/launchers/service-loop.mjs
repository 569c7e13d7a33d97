// The request loop of the pandoc and typst services: one JSON request a line on standard
// input, one JSON reply a line on standard output. A line that is not JSON is told on
// standard error and passed over; {"cancel": id} goes to `cancel`, any other request to
// `start`. When standard input closes (also how a service notices that the application
// is gone), `close` ends what still runs and the service exits.
import { createInterface } from "node:readline";

export function reply(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

export function serveRequests(name, { start, cancel, close }) {
  const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
  input.on("line", (line) => {
    let request;
    try {
      request = JSON.parse(line);
    } catch {
      process.stderr.write(`${name}: a request is not JSON\n`);
      return;
    }
    if (request?.cancel !== undefined) cancel(request.cancel);
    else start(request);
  });
  input.on("close", () => {
    close();
    process.exit(0);
  });
}
