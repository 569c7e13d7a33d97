#pragma once
// The engines of the job kinds whose work runs in ruvo-job-worker (PDF and picture
// jobs), as the job queue binds them and as the worker runs them.

#include <cstddef>
#include <functional>
#include <vector>

#include "engines/programs/job_worker.h"
#include "jobs/engine.h"
#include "jobs/job.h"
#include "jobs/model_need.h"

namespace ruvo
{

// The engines that run models find their files in the model store.
ModelFileFn installed_model_file();

// The engine of a kind whose work runs in workers, as it runs in this process; an engine
// without a run for any other kind.
JobEngine in_process_engine(JobKind kind);
// The kind's engine for the job queue: its work runs in workers under the share of memory
// the job takes as it starts (runtime/machine_share.h: the whole budget when it starts
// alone, never less than an equal share for `parallel_jobs` jobs at once; of the
// processors an equal share for the jobs running, re-sized as jobs start and end, the
// `in_hand` jobs queued or running (when given) counted as running from the first on). A worker that runs out of it
// blames the file only where its job had the whole budget. An engine without a run for a kind whose work runs in this
// process.
JobEngine worker_engine(JobKind kind, std::function<std::size_t()> parallel_jobs,
                        std::function<std::size_t()> in_hand = {});

struct KindEngine {
    JobKind kind;
    JobEngine engine;
};
// Every kind whose work runs in workers, with its worker_engine.
std::vector<KindEngine> worker_engines(const std::function<std::size_t()>& parallel_jobs,
                                       const std::function<std::size_t()>& in_hand = {});
// How the program runs its reads of PDFs (engines/pdf/pdf_readings.h): each in a worker
// of its own, under the share of memory it takes as a job does, and of the processors an
// equal part for the jobs running and itself, without re-sizing theirs
// (MachineShares::start_reading).
ReadingRunner pdf_readings_in_workers(std::function<std::size_t()> parallel_jobs);

} // namespace ruvo
