#include "support/tools.h"

#include <gtest/gtest.h>

#include "platform/child_process.h"

namespace ruvo::testing
{

ToolRun run_tool(const std::string& program, std::vector<std::string> args)
{
    ChildResult result = run_child({"/usr/bin/" + program, std::move(args)}, {});
    return {result.exit_code, std::move(result.stdout_bytes)};
}

std::string checked_tool(const std::string& program, std::vector<std::string> args)
{
    ChildResult result = run_child({"/usr/bin/" + program, std::move(args)}, {});
    if (result.exit_code != 0) {
        std::string errors;
        for (const std::string& line : result.stderr_tail)
            errors += line + "\n";
        ADD_FAILURE() << program << " failed (" << result.exit_code << "): " << errors;
    }
    return std::move(result.stdout_bytes);
}

} // namespace ruvo::testing
