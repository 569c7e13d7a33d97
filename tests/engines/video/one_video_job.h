#pragma once
// One video job run as the queue runs it, on one input into one folder, in software.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engines/video/video_job.h"
#include "engines/video/video_options.h"

namespace ruvo::testing
{

// The job's one output of `input` under `options`, written into `folder`; an empty path
// (and a failure of the test) when it gives another number of outputs.
inline std::filesystem::path one_video_output(const std::filesystem::path& input, const nlohmann::json& options,
                                              const std::filesystem::path& folder)
{
    JobContext context;
    context.job.tool = JobKind::Video;
    context.job.inputs = {input.string()};
    context.job.output_dir = folder.string();
    context.job.options = options;
    context.settings.hardware_encoding = false;
    context.progress = [](double) {};
    const JobOutputs outputs = run_video_job(parse_video_plan(options), context, {});
    EXPECT_EQ(outputs.size(), 1U);
    return outputs.empty() ? std::filesystem::path() : std::filesystem::path(outputs.front());
}

} // namespace ruvo::testing
