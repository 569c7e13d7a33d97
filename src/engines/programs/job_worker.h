#pragma once
// A job's in-process work (PDFium, the picture codecs, the networks) run in
// `ruvo-job-worker`, a program of our own started for the job through the program
// runner: in a process group of its own that a stop kills at once, under a memory limit
// of its own. Several workers may share one job's work, each its own part. A crash, a failed check or an allocation
// past the limit there ends that job with a clear error, and the program and every other job go on.
//
// The parent writes the job to a file in a work folder and names it on the command line;
// the worker answers on its standard output, one JSON object per line:
//     {"progress": 0.5}        the fraction done
//     {"page": 3}              the page PDFium is about to load (1-based)
//     {"temp": "/out/.ruvo-…"} a temporary output it is about to write
//     {"outOfMemory": true}    the error that follows is its memory error
//     {"outputs": [...]}       the end: the job's outputs
//     {"answer": ...}          the end: the answer of a reading
//     {"error": {...}}         the end: the job's error (engine_error_json)
//
// One of several workers that share a job's pages is also handed the share it draws, in
// the request beside the job's options ("pageShare": {"part", "parts"}), as its
// JobContext's page_share.
//
// A reading is a read of the job's input whose answer is JSON, not files (a PDF's
// thumbnails, its form, its text): its request is the job's with the key "reading"
// naming it, its options are the reading's arguments, and it has no output folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "jobs/engine.h"
#include "jobs/page_share.h"
#include "runtime/machine_share.h"

namespace ruvo
{

// How several workers share one job's work. A stop kills them all; the job fails with
// the error of the first share (in share order) that failed of itself, once all have
// ended.
struct JobShares {
    // The pages each worker draws, one worker a share; each is handed the job's options.
    std::vector<PageShare> pages;
    // Unset: the shares write into the job's output folder, and their outputs are the
    // job's in share order; a failure keeps the outputs of the shares before it (and its
    // own) and removes those of the shares after it.
    // Set: each share writes into a work folder of its own, and once all have succeeded
    // this makes the job's outputs from theirs (in share order); a failure stops every
    // other share and leaves nothing.
    std::function<JobOutputs(const JobContext&, const std::vector<JobOutputs>& shares)> join;
};

// What a job does to a PDF's pages, as the error of a worker that ended on one words it.
enum class PageWork { Read, Edited };

// How one job runs, settled once when it starts from its options as read then: the
// worker set-up works from this and never reads the options again.
struct StartPlan {
    // Set: the job runs in this process, with the options already read; unset: in workers.
    std::function<JobOutputs(JobContext&)> run_here;
    // With run_here: the job's steps fan out on threads of this process, and it takes its
    // share of the machine as a job in workers does, its steps keeping to its processors
    // (ThreadShareHere); unset: it takes no share.
    bool fans_out_here = false;
    // How several workers share the job's work at once (each draws its own part), given
    // the processors the job holds; unset, or without shares: one worker draws the whole.
    std::function<JobShares(unsigned processors)> shares;
    // The memory the job takes of what the kind's running jobs share (JobWorkerSetup's
    // reserve) before its worker starts, and holds until its worker has ended.
    std::uint64_t reserve_bytes = 0;
    PageWork page_work = PageWork::Read;
};

struct JobWorkerSetup {
    // The queue's plan of a request of the kind (JobEngine::plan), used as it is.
    std::function<JobPlan(const nlohmann::json& options)> plan;
    // The job's start plan; throws EngineError where its options do not read. Unset: one
    // worker with the job's options.
    std::function<StartPlan(const Job&)> start;
    // The share of the machine a job or a reading holds while its workers run
    // (runtime/machine_share.h), taken as it starts; each of its workers is handed its part
    // of the memory as its limit and of the processors as its thread_share(), and told its
    // new part each time the job's processors are re-sized while it runs. Unset: no
    // limit, and each worker takes every processor it may use. The memory limit is handed
    // in every build; the worker itself leaves it unset under the address sanitizer, whose
    // shadow memory is far beyond any share.
    std::function<std::shared_ptr<const JobShare>()> take_share;
    // The error of a worker that ran out of the memory it was allowed (its memory error),
    // given what its job held; unset: the worker's own error.
    std::function<EngineError(const JobShare& held)> out_of_memory;
    // Takes the plan's reserve_bytes before the worker starts; what it answers is held
    // until the worker has ended. It may wait (a stop ends the wait with Cancelled) or
    // throw EngineError. Unset: nothing is taken.
    std::function<std::shared_ptr<void>(std::uint64_t bytes, std::stop_token stop)> reserve;
    // The error of a worker that ended without an answer (a crash, a failed check, the
    // memory limit); `page` is the last page it said it was loading.
    std::function<EngineError(const StartPlan& plan, int exit_code, std::optional<int> page)> ended_abruptly;
};

JobEngine job_worker_engine(JobWorkerSetup setup);

// The reading `reading` of the context's job in a worker of its own, under the memory
// it takes as a job would: its answer, or the error it ended with (as a job's;
// Cancelled on a stop, which kills the worker). A reading has its own plan, whatever its
// arguments: one worker, nothing reserved, and the pages it ends on were being read.
nlohmann::json read_in_worker(const JobWorkerSetup& setup, const JobContext& context, std::string_view reading);

// How this process runs its readings: the program runs each in a worker (read_in_worker);
// where none is set (in the worker itself), the callers read in this process.
using ReadingRunner = std::function<nlohmann::json(std::string_view reading, const std::filesystem::path& input,
                                                   const nlohmann::json& args, std::stop_token stop)>;
void set_reading_runner(ReadingRunner runner);
// The answer of the runner set; nothing when none is set.
std::optional<nlohmann::json> run_reading(std::string_view reading, const std::filesystem::path& input,
                                          const nlohmann::json& args, std::stop_token stop);

// The whole error (kind, payload, operating-system code) as JSON and back; a value that
// is not such an object reads as a Message error.
nlohmann::json engine_error_json(const EngineError& error);
EngineError engine_error_from_json(const nlohmann::json& value);

// The worker's side. Takes the share of the processors the parent handed it (the
// variable RUVO_WORKER_THREADS) as this process's thread_share(), and each new one it is
// told as its job's share is re-sized (job_worker_threads.h); none handed: every
// processor it may use.
void take_thread_share();
// The worker's side. Sets the memory limit the parent asked for (the variable
// RUVO_WORKER_MEMORY_LIMIT: RLIMIT_DATA, heap and private mappings, not address space
// merely reserved) before it does any work; false when none. Under a limit, an allocation
// past it that ends the process with a signal (PDFium aborts rather than throw) is first
// said to the parent as the memory error of serve_job.
bool limit_own_memory();
// Sends one line to the parent (whole, under a lock).
void send_to_parent(const nlohmann::json& line);
// A reading as the worker does it: its answer for the job's input and options.
using ReadingFn = std::function<nlohmann::json(std::string_view reading, const JobContext& context)>;
// Reads the job from `request`, runs it with the engine `engine_for` answers for its
// kind (a reading with `read`) and sends the end line; `memory_message` is the error
// an allocation failure becomes (after its "outOfMemory" line). Answers the worker's exit code.
int serve_job(const std::filesystem::path& request, const std::function<JobEngine(JobKind)>& engine_for,
              const std::function<std::string(JobKind)>& memory_message, const ReadingFn& read);

} // namespace ruvo
