#pragma once
// The whole program: the desktop shell with the embedded page, wired to the program's
// commands and states. Returns the process's exit code.

namespace ruvo
{

int run_program(int argc, char** argv);

} // namespace ruvo
