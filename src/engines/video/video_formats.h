#pragma once
// What each output format of the video converter is written as: FFmpeg's muxer, the file
// extension, and whether its video is H.264 that may come from a graphics card.

#include <string_view>

#include "engines/video/video_options.h"

namespace ruvo
{

struct VideoFormatRow {
    VideoFormat format;
    std::string_view muxer;     // after "-f"
    std::string_view extension; // of the final file name
    bool h264_family;           // hardware H.264 encoding, with a software retry
    bool faststart;             // "-movflags" "+faststart"
};

const VideoFormatRow& video_format_row(VideoFormat format);

} // namespace ruvo
