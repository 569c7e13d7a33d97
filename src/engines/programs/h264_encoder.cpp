/*
 * Maps each encoder to its FFmpeg name and pixel format, and works out a bitrate from the picture.
 */
#include "engines/programs/h264_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ruvo
{
namespace
{

// Per quality level, high first.
constexpr std::array<double, 3> kBitsPerPixel{0.10, 0.07, 0.045};
constexpr double kMinKbps = 300;
constexpr double kMaxKbps = 50000;

} // namespace

std::string_view h264_encoder_name(H264Encoder encoder)
{
    switch (encoder) {
    case H264Encoder::Nvenc:
        return "h264_nvenc";
    case H264Encoder::Qsv:
        return "h264_qsv";
    case H264Encoder::Amf:
        return "h264_amf";
    case H264Encoder::Mf:
        return "h264_mf";
    case H264Encoder::Videotoolbox:
        return "h264_videotoolbox";
    case H264Encoder::Software:
        break;
    }
    return "libx264";
}

std::string_view h264_pixel_format(H264Encoder encoder)
{
    switch (encoder) {
    case H264Encoder::Qsv:
    case H264Encoder::Amf:
    case H264Encoder::Mf:
        return "nv12";
    default:
        return "yuv420p";
    }
}

std::uint32_t h264_kbps(double width, double height, double fps, QualityLevel level)
{
    // At 1920x1080, 30 fps and the middle level this is 1920 * 0.07 * 1080 * 30 / 1000 = 4354.56,
    // returned as 4355. 320x240 at 15 fps and the lowest level gives 51.84 and is raised to 300.
    // at() throws for a level outside the table.
    const double kbps = width * kBitsPerPixel.at(static_cast<std::size_t>(level)) * height * fps / 1000;
    return static_cast<std::uint32_t>(std::round(std::clamp(kbps, kMinKbps, kMaxKbps)));
}

} // namespace ruvo
