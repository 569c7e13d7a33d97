#pragma once
// The body of the worker program ruvo-job-worker (engines/programs/job_worker.h).

namespace ruvo
{

// `ruvo-job-worker REQUEST`: runs the job the file describes with the engines of
// job_engines.h and answers its exit code.
int run_job_worker(int argc, char** argv);

} // namespace ruvo
