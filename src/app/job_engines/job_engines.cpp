#include "app/job_engines/job_engines.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_worker_main.h"
#include "app/job_engines/picture_budget.h"
#include "core/error.h"
#include "engines/image/image_job.h"
#include "engines/image/process_images.h"
#include "engines/models/models.h"
#include "engines/pdf/ops/ocr.h"
#include "engines/pdf/ops/ocr_shares.h"
#include "engines/pdf/ops/page_picture_shares.h"
#include "engines/pdf/ops/page_shares.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdf_readings.h"
#include "engines/pdf/pdfium/page_watch.h"
#include "engines/pdf/render/page_share_count.h"
#include "engines/programs/job_worker.h"
#include "runtime/machine_share.h"

namespace ruvo
{

namespace
{

// The page workers of a job that holds `processors`: one for each `cores_per_worker` of
// them, so that the job's workers between them run no more threads than it holds.
JobShares page_shares(const Job& job, const PdfOptions& options, const PageSharing& sharing, unsigned processors)
{
    // The recognition of a picture, not a PDF, has no pages to share.
    if (sharing.join == PageShareJoin::Recognition && (job.inputs.empty() || !ocr_draws_pages(job.inputs.front())))
        return {};
    const bool joined = sharing.join != PageShareJoin::None;
    const std::size_t wanted = std::clamp<std::size_t>(processors / sharing.cores_per_worker, 1, sharing.most_workers);
    const std::size_t parts = job.inputs.empty() ? wanted : page_shares_for(job.inputs.front(), wanted);
    JobShares shares;
    for (std::size_t part = 0; part < parts && (parts > 1 || joined); ++part)
        shares.pages.push_back({static_cast<std::uint32_t>(part), static_cast<std::uint32_t>(parts)});
    if (sharing.join == PageShareJoin::Recognition) {
        shares.join = [op = std::get<OcrOp>(options)](const JobContext& context, const std::vector<JobOutputs>& each) {
            return join_ocr_shares(op, context, each);
        };
    }
    if (sharing.join == PageShareJoin::Pictures) shares.join = join_page_picture_shares;
    return shares;
}

StartPlan pdf_start_plan(const Job& job)
{
    PdfOptions options = parse_pdf_options(job.options);
    const PdfOpTraits traits = pdf_op_traits(options);
    StartPlan plan;
    plan.page_work = traits.edits_pages ? PageWork::Edited : PageWork::Read;
    // An operation whose work programs do alone stays in this process (pdf_options.h).
    if (traits.runs_programs_only) {
        plan.run_here = [options = std::move(options)](JobContext& context) {
            return run_parsed_pdf_job(options, context, pictures_to_pdf, installed_model_file());
        };
    } else if (traits.page_sharing) {
        plan.shares = [job, options = std::move(options), sharing = *traits.page_sharing](unsigned processors) {
            return page_shares(job, options, sharing, processors);
        };
    }
    return plan;
}

// A worker that runs into its memory limit says so before it ends (its allocations fail;
// the limit never kills it). Killed, it was by someone else: the user, the system
// running out of memory for everyone, a shutdown; nothing of ours but a stop kills a
// worker, and a stop is answered before this.
bool killed_from_outside(int exit_code)
{
    return exit_code == 128 + SIGKILL;
}

EngineError pdf_ended_abruptly(const StartPlan& plan, int exit_code, std::optional<int> page)
{
    if (killed_from_outside(exit_code))
        return EngineError::message("this PDF could not be processed (its work stopped unexpectedly)");
    if (!page) return EngineError::message("the PDF is damaged (it could not be read)");
    return EngineError::message("the PDF is damaged (page " + std::to_string(*page) + " could not be " +
                                (plan.page_work == PageWork::Edited ? "edited" : "read") + ")");
}

EngineError picture_ended_abruptly(const StartPlan&, int, std::optional<int>)
{
    return EngineError::message("this picture could not be processed (its work stopped unexpectedly)");
}

// What a job takes of the machine the running jobs share, when the queue runs up to
// `parallel_jobs` jobs at once and holds `in_hand` (none: the job alone).
std::function<std::shared_ptr<const JobShare>()> take_job_share(std::function<std::size_t()> parallel_jobs,
                                                                std::function<std::size_t()> in_hand)
{
    return [parallel_jobs = std::move(parallel_jobs), in_hand = std::move(in_hand)] {
        return start_job_share(parallel_jobs(), in_hand ? in_hand() : 1);
    };
}

JobEngine pdf_engine()
{
    return pdf_job_engine(pictures_to_pdf, installed_model_file());
}

// A share of the text recognition of a PDF, of its presentation or of its PDF/A copy
// draws only its own pages.
JobEngine pdf_engine_in_worker()
{
    JobEngine engine = pdf_engine();
    engine.run = [whole = std::move(engine.run)](JobContext& context) {
        if (std::optional<JobOutputs> share = run_joined_page_share(context)) return std::move(*share);
        return whole(context);
    };
    return engine;
}

JobEngine picture_engine()
{
    return image_job_engine(installed_model_file());
}

StartPlan picture_start_plan(const Job& job)
{
    ImageOptions options = parse_image_options(job.options);
    const PictureWork work = picture_work(options, job.inputs);
    StartPlan plan;
    plan.reserve_bytes = work.peak_bytes;
    if (!work.in_worker) {
        plan.run_here = [options = std::move(options)](JobContext& context) {
            return run_parsed_image_job(options, context, installed_model_file());
        };
        plan.fans_out_here = true;
    }
    return plan;
}

struct WorkerKind {
    JobKind kind;
    // As it runs in this process, and as the worker runs it.
    JobEngine (*engine)();
    JobEngine (*engine_in_worker)();
    // How the job queue runs its jobs in workers (JobWorkerSetup): each job's plan as it
    // starts; what it takes of the memory the kind's running jobs share (none: they share
    // none); the error of a worker that ended without an answer.
    StartPlan (*start)(const Job& job);
    std::shared_ptr<void> (*reserve)(std::uint64_t bytes, std::stop_token stop);
    EngineError (*ended_abruptly)(const StartPlan& plan, int exit_code, std::optional<int> page);
    // What its work is on, as its memory error names it ("this PDF needs more memory than
    // the app allows").
    std::string_view file;
};

// The error of a worker whose allocation failed, on a file of its kind: where the jobs
// running when its job started held part of the budget, it says so and how to give the
// file the whole, rather than blame the file.
std::string memory_words(std::string_view file, bool beside_others)
{
    std::string words = "this " + std::string(file) + " needs more memory than the app allows";
    if (beside_others) {
        words += " one file while others are converted at the same time: convert it again on its own, or lower "
                 "\"Files converted at the same time\" in Settings";
    }
    return words;
}

// The memory error of a worker of the kind, given what its job held.
std::function<EngineError(const JobShare&)> out_of_memory(const WorkerKind& row)
{
    return [file = row.file](const JobShare& held) {
        return EngineError::message(memory_words(file, held.beside_others));
    };
}

constexpr WorkerKind worker_kinds[] = {
    {JobKind::Pdf, pdf_engine, pdf_engine_in_worker, pdf_start_plan, nullptr, pdf_ended_abruptly, "PDF"},
    {JobKind::Image, picture_engine, picture_engine, picture_start_plan, reserve_picture_memory, picture_ended_abruptly,
     "picture"},
};

const WorkerKind* worker_kind(JobKind kind)
{
    const auto* found = std::ranges::find(worker_kinds, kind, &WorkerKind::kind);
    return found == std::end(worker_kinds) ? nullptr : found;
}

JobEngine engine_in_worker(JobKind kind)
{
    const WorkerKind* row = worker_kind(kind);
    return row ? row->engine_in_worker() : JobEngine{};
}

// A job of a kind no worker runs fails before any work, for want of an engine.
std::string memory_message(JobKind kind)
{
    const WorkerKind* row = worker_kind(kind);
    return row ? memory_words(row->file, false) : std::string();
}

JobEngine worker_engine_of(const WorkerKind& row, std::function<std::size_t()> parallel_jobs,
                           std::function<std::size_t()> in_hand)
{
    JobWorkerSetup setup;
    setup.plan = row.engine().plan;
    setup.start = row.start;
    setup.take_share = take_job_share(std::move(parallel_jobs), std::move(in_hand));
    setup.out_of_memory = out_of_memory(row);
    if (row.reserve) setup.reserve = row.reserve;
    setup.ended_abruptly = row.ended_abruptly;
    return job_worker_engine(std::move(setup));
}

} // namespace

ModelFileFn installed_model_file()
{
    return [](ModelId id) { return installed_model_path(id); };
}

JobEngine in_process_engine(JobKind kind)
{
    const WorkerKind* row = worker_kind(kind);
    return row ? row->engine() : JobEngine{};
}

JobEngine worker_engine(JobKind kind, std::function<std::size_t()> parallel_jobs, std::function<std::size_t()> in_hand)
{
    const WorkerKind* row = worker_kind(kind);
    return row ? worker_engine_of(*row, std::move(parallel_jobs), std::move(in_hand)) : JobEngine{};
}

std::vector<KindEngine> worker_engines(const std::function<std::size_t()>& parallel_jobs,
                                       const std::function<std::size_t()>& in_hand)
{
    std::vector<KindEngine> engines;
    for (const WorkerKind& row : worker_kinds)
        engines.push_back({row.kind, worker_engine_of(row, parallel_jobs, in_hand)});
    return engines;
}

ReadingRunner pdf_readings_in_workers(std::function<std::size_t()> parallel_jobs)
{
    auto setup = std::make_shared<JobWorkerSetup>();
    // A reading is no job of the queue: it re-sizes no running job's processors.
    setup->take_share = [parallel_jobs = std::move(parallel_jobs)] { return start_reading_share(parallel_jobs()); };
    setup->out_of_memory = out_of_memory(*worker_kind(JobKind::Pdf));
    setup->ended_abruptly = pdf_ended_abruptly;
    return [setup](std::string_view reading, const std::filesystem::path& input, const nlohmann::json& args,
                   std::stop_token stop) {
        JobContext context;
        context.job.tool = JobKind::Pdf;
        context.job.inputs = {input.string()};
        context.job.options = args;
        context.stop = std::move(stop);
        return read_in_worker(*setup, context, reading);
    };
}

int run_job_worker(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: ruvo-job-worker REQUEST\n", stderr);
        return 2;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer its shadow memory alone is far beyond any share.
    limit_own_memory();
#endif
    take_thread_share();
    pdfium::watch_page_loads([](int page) { send_to_parent({{"page", page}}); });
    return serve_job(argv[1], engine_in_worker, memory_message, pdf_reading_here);
}

} // namespace ruvo
