#include "support/tools.h"

#include <gtest/gtest.h>

#include "platform/child_process.h"

namespace ruvo::testing
{
namespace
{

// One OpenMP thread each (Tesseract, ImageMagick): the tests run many tools at once, and
// OpenMP's spinning threads crawl on a busy machine (minutes for a page Tesseract reads
// in a second with one).
ChildCommand tool_command(const std::string& program, std::vector<std::string> args)
{
    return {"/usr/bin/" + program, std::move(args), {"OMP_THREAD_LIMIT=1"}};
}

} // namespace

ToolRun run_tool(const std::string& program, std::vector<std::string> args)
{
    ChildResult result = run_child(tool_command(program, std::move(args)), {});
    return {result.exit_code, std::move(result.stdout_bytes)};
}

std::string checked_tool(const std::string& program, std::vector<std::string> args)
{
    ChildResult result = run_child(tool_command(program, std::move(args)), {});
    if (result.exit_code != 0) {
        std::string errors;
        for (const std::string& line : result.stderr_tail)
            errors += line + "\n";
        ADD_FAILURE() << program << " failed (" << result.exit_code << "): " << errors;
    }
    return std::move(result.stdout_bytes);
}

} // namespace ruvo::testing
