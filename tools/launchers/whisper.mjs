// The `whisper` command of the program folder (being written).
process.stderr.write("whisper: not available yet\n");
process.exit(1);
