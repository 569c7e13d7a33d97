// How the one-shot launchers end on an error, as the programs whose command lines they
// take: "error: ..." on standard error, then code 2 for a bad command line (with the
// usage line after the message) or code 1 for any other failure.
export function exitWithUsage(text, usageLine) {
  process.stderr.write(`error: ${text}\n${usageLine}\n`);
  process.exit(2);
}

export function fail(text) {
  process.stderr.write(`error: ${text}\n`);
  process.exit(1);
}
