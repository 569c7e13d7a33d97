/*
 * Derives the encoded picture's size, frame rate and bitrate from the probed video.
 */
#include "engines/recorder/export_frame.h"

#include "engines/programs/h264_encoder.h"

namespace ruvo
{
namespace
{

constexpr double kUnknownFps = 30;

} // namespace

ExportFrame export_frame(const VideoStreamInfo& video)
{
    // Integer division drops an odd pixel: 1921 by 1081 becomes 1920 by 1080.
    return {video.width / 2 * 2, video.height / 2 * 2, video.fps.value_or(kUnknownFps)};
}

std::uint32_t export_kbps(const ExportFrame& frame, QualityLevel quality)
{
    return h264_kbps(frame.width, frame.height, frame.fps, quality);
}

} // namespace ruvo
