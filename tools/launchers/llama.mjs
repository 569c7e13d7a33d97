// The `llama` command of the program folder (being written).
process.stderr.write("llama: not available yet\n");
process.exit(1);
