#pragma once
// The H.264 encoders the conversions, the compressor and the recorder can use, in a
// fixed order that every per-encoder table follows. The software encoder is the
// fallback; on this system FFmpeg's software H.264 encoder is libx264.

#include <cstdint>
#include <string_view>

#include "core/quality_level.h"

namespace ruvo
{

enum class H264Encoder : std::uint8_t { Nvenc = 0, Qsv = 1, Amf = 2, Mf = 3, Videotoolbox = 4, Software = 5 };

// "h264_nvenc", "h264_qsv", "h264_amf", "h264_mf", "h264_videotoolbox", and "libx264" for
// the software encoder: the one place that names it.
std::string_view h264_encoder_name(H264Encoder encoder);
// "nv12" for Quick Sync, AMF and Media Foundation, "yuv420p" for the others.
std::string_view h264_pixel_format(H264Encoder encoder);

// The H.264 video bitrate in kbps for a picture size, a frame rate and a quality level:
// width x bits per pixel (0.10 high, 0.07 medium, 0.045 low) x height x rate / 1000,
// kept within 300 to 50000 and rounded to the nearest whole number, halves away from 0.
std::uint32_t h264_kbps(double width, double height, double fps, QualityLevel level);

} // namespace ruvo
