#pragma once
// The picture an export is encoded at: the recording's size rounded down to even numbers
// (H.264 needs them) and its frame rate, 30 when the probe could not tell.

#include <cstdint>
#include <optional>

#include "core/media_info.h"
#include "core/quality_level.h"

namespace ruvo
{

struct ExportFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double fps = 30;
};

ExportFrame export_frame(const VideoStreamInfo& video);

// The video bitrate of the export, in kbps.
std::uint32_t export_kbps(const ExportFrame& frame, QualityLevel quality);

} // namespace ruvo
