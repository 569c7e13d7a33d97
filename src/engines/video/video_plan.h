#pragma once
// What the video converter's builders read: the checked options and the row of their output
// format, looked up once when the plan is made. Every builder asks the row what it needs (the
// muxer, the encoders, whether there is sound) instead of looking the format up again or
// testing it by name.

#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "engines/video/video_formats.h"
#include "engines/video/video_options.h"

namespace ruvo
{

struct VideoPlan {
    // Explicit: a plan is made once where the options are read, not again wherever options
    // are handed on.
    explicit VideoPlan(VideoOptions chosen) : options(std::move(chosen)), format(video_format_row(options.format)) {}

    VideoOptions options;
    const VideoFormatRow& format; // of options.format
};

// Reads and checks the options as parse_video_options does, with their format's row.
VideoPlan parse_video_plan(const nlohmann::json& value);

} // namespace ruvo
