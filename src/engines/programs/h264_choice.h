#pragma once
// The H.264 encoder of an encoding job, and the one retry in software when a graphics
// card's encoder turns out not to work on this input.

#include <functional>

#include "engines/programs/h264_encoder.h"

namespace ruvo
{

// A graphics card's encoder (found once per process) when H.264 is wanted and the job's
// hardware-encoding setting allows it; else the software encoder, also while the
// graphics card's encoders are still being tried: the job never waits for that.
H264Encoder h264_encoder_for(bool h264_wanted, bool hardware_encoding);

// Runs the pass with the encoder; when a graphics card's encoder fails (a cancel is no
// failure), runs it once more with the software encoder.
void run_with_software_retry(H264Encoder encoder, const std::function<void(H264Encoder)>& pass);

} // namespace ruvo
