#pragma once
// The FFmpeg command line of one recording segment: the screen (or one window) at the
// recording's frame rate, the camera laid over its bottom-right corner when one was
// chosen, H.264 video only into a Matroska file, and progress lines on standard output.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engines/programs/h264_encoder.h"
#include "engines/recorder/recording_options.h"

namespace ruvo
{

// How the screen is grabbed. This system grabs through X11; the other two are the
// Windows devices (desktop duplication, and GDI for every other case).
enum class CaptureBackend { Gdigrab, Ddagrab, X11grab };

struct SegmentInput {
    RecordOptions options;
    CaptureBackend backend = CaptureBackend::X11grab;
    H264Encoder encoder = H264Encoder::Software;
    // X11 only: the display grabbed (":0"), the area of a window source (found by its
    // title when the segment starts) and the camera's device file.
    std::string display;
    std::optional<RecordArea> window_area;
    std::filesystem::path camera_device;
};

// The camera picture's height: 240 over a window; for an area, its height / 8 * 2, at least 96.
std::uint32_t camera_height(const Source& source);

// Every argument after the program's name. Never fails.
std::vector<std::string> build_recording_args(const SegmentInput& input, const std::filesystem::path& segment);

} // namespace ruvo
