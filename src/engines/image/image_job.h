#pragma once
// The job kind "image" as the job queue takes it: one job per picture, or one job for
// all pictures of a combined PDF, each running the image engine on the blocking pool.

#include "engines/image/image_options.h"
#include "jobs/engine.h"
#include "jobs/model_need.h"

namespace ruvo
{

// A job's work with its options already read.
JobOutputs run_parsed_image_job(const ImageOptions& options, JobContext& job, const ModelFileFn& model_file);

// The AI steps find their model files through `model_file`.
JobEngine image_job_engine(ModelFileFn model_file);

} // namespace ruvo
