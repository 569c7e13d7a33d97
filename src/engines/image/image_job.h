#pragma once
// The job kind "image" as the job queue takes it: one job per picture, or one job for
// all pictures of a combined PDF, each running the image engine on the blocking pool.

#include "jobs/engine.h"

namespace ruvo
{

JobEngine image_job_engine();

} // namespace ruvo
