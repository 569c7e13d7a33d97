#pragma once
// Running the programs the tests make fixtures with and judge outputs with (qpdf,
// poppler, ImageMagick, libwebp's, libavif's and libheif's tools, exiftool).

#include <string>
#include <vector>

namespace ruvo::testing
{

struct ToolRun {
    int exit_code = 0;
    std::string out;
};

// Runs /usr/bin/{program}; whatever it answers is the caller's to judge.
ToolRun run_tool(const std::string& program, std::vector<std::string> args);

// Runs /usr/bin/{program} and answers its standard output; a tool that fails (or is
// not installed: scripts/setup-deps installs every one) fails the test, with its errors.
std::string checked_tool(const std::string& program, std::vector<std::string> args);

} // namespace ruvo::testing
