#include "engines/programs/h264_encoder.h"

namespace ruvo
{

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

} // namespace ruvo
