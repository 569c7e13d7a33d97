#pragma once
// How the PDF benchmarks run the tools they make their documents with and compare against.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace ruvo::bench
{

// Runs a program to its end, with the "NAME=value" entries added to its environment;
// qpdf's exit code 3 (warnings) counts as success.
inline void run_program(const std::filesystem::path& program, std::vector<std::string> args,
                        std::vector<std::string> environment = {})
{
    const ChildResult result = run_child({program, std::move(args), std::move(environment)}, {});
    if (result.exit_code != 0 && !(program.filename() == "qpdf" && result.exit_code == 3))
        throw std::runtime_error(program.string() + " failed");
}

} // namespace ruvo::bench
