/*
 * Turns the detected answer into a job's encoder, and wraps a pass so that an EngineError from a
 * hardware encoder leads to one software run.
 */
#include "engines/programs/h264_choice.h"

#include "core/error.h"
#include "engines/programs/h264_detect.h"

namespace ruvo
{

H264Encoder h264_encoder_for(bool h264_wanted, bool hardware_encoding)
{
    if (h264_wanted && hardware_encoding) return known_h264_encoder().value_or(H264Encoder::Software);
    return H264Encoder::Software;
}

void run_with_software_retry(H264Encoder encoder, const std::function<void(H264Encoder)>& pass)
{
    try {
        pass(encoder);
        return;
    } catch (const EngineError& failure) {
        if (failure.kind() == EngineError::Kind::Cancelled || encoder == H264Encoder::Software) throw;
    }
    // Outside the try, so a second failure reaches the caller.
    pass(H264Encoder::Software);
}

} // namespace ruvo
