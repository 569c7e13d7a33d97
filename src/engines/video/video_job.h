#pragma once
// The video converter's job: one input converted into the chosen format, or several
// joined in list order into one file.

#include "engines/video/video_plan.h"
#include "jobs/engine.h"
#include "jobs/model_need.h"

namespace ruvo
{

// Probes the input(s), makes subtitles from the speech when asked (with the speech model
// `model_file` finds), runs FFmpeg with progress (once more with the software encoder
// when a hardware H.264 encoder fails) and moves the finished file to a free name in the
// output folder. Throws EngineError; a stop kills FFmpeg and leaves nothing behind.
JobOutputs run_video_job(const VideoPlan& plan, JobContext& job, const ModelFileFn& model_file);

// The queue's engine of the kind "video": one job for all inputs when joining; automatic
// subtitles need their speech model before the job is queued.
JobEngine video_job_engine(ModelFileFn model_file);

} // namespace ruvo
