#include "support/picture_tools.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/program_search.h"

namespace ruvo::testing
{

std::string run_tool(const std::string& program, const std::vector<std::string>& args)
{
    const auto found = find_on_path(program);
    if (!found) {
        ADD_FAILURE() << program << " is not installed (scripts/setup-deps installs it)";
        throw std::runtime_error(program + " missing");
    }
    ChildRunOptions options;
    options.time_limit = std::chrono::seconds(120);
    const ChildResult result = run_child({*found, args}, options);
    if (result.exit_code != 0) {
        std::string tail;
        for (const auto& line : result.stderr_tail)
            tail += line + "\n";
        ADD_FAILURE() << program << " failed (" << result.exit_code << "): " << tail;
        throw std::runtime_error(program + " failed");
    }
    return result.stdout_bytes;
}

std::filesystem::path magick(const std::vector<std::string>& args)
{
    run_tool("convert", args);
    return args.back();
}

std::string identify(const std::filesystem::path& picture, const std::string& format)
{
    return run_tool("identify", {"-format", format, picture.string() + "[0]"});
}

} // namespace ruvo::testing
