#pragma once
// The video compressor's job: one input encoded into an MP4 at a quality level, or in up
// to three passes until it lands just under a target size.

#include "engines/video/compress_options.h"
#include "jobs/engine.h"

namespace ruvo
{

// Probes and plans the input, encodes it with FFmpeg (at a quality level once, retried
// once with the software encoder when a hardware H.264 encoder fails; for a target size
// pass after pass, each correcting the video bitrate by the size the last one reached)
// and moves the result to "{stem} (compressed).mp4" or the next free name. A target size
// is never exceeded: the largest pass under it is kept, and when none is the job fails.
// Throws EngineError; a stop kills FFmpeg and leaves nothing behind.
JobOutputs run_compress_job(const CompressOptions& options, JobContext& job);

// The queue's engine of the kind "compress": one job per input.
JobEngine compress_job_engine();

} // namespace ruvo
