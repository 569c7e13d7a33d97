#pragma once
// The one FFmpeg command line of an export: the recording and the card inputs, the
// filter graph, the maps, the encoders and the MP4 output with progress lines.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engines/programs/h264_encoder.h"
#include "engines/recorder/export_frame.h"
#include "engines/recorder/export_options.h"

namespace ruvo
{

// What the command line is made of, fixed once per job.
struct ExportPlan {
    std::filesystem::path recording;
    std::vector<std::string> input_guard; // goes before the recording's "-i" (media_input_guard_args)
    ExportOptions options;
    ExportFrame frame;
    bool has_audio = false;
    std::optional<std::filesystem::path> font; // for the title cards
    std::filesystem::path output;
};

// The arguments for the encoder; built afresh when the encoder changes.
std::vector<std::string> export_args(const ExportPlan& plan, H264Encoder encoder);

} // namespace ruvo
