#include "app/job_engines/job_engines.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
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
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_readings.h"
#include "engines/pdf/pdfium/page_watch.h"
#include "engines/pdf/render/page_share_count.h"
#include "engines/programs/job_worker.h"
#include "runtime/processors.h"

namespace ruvo
{

namespace
{

std::string memory_message(JobKind kind)
{
    return kind == JobKind::Pdf ? "this PDF needs more memory than the app allows"
                                : "this picture needs more memory than the app allows";
}

// The operations whose work is all done by programs run from here (qpdf, and LibreOffice
// and the language model, which this process keeps warm) stay here; the operations that
// run PDFium, the picture codecs or a network run in a worker.
bool pdf_op_in_worker(const Job& job)
{
    static const std::set<std::string, std::less<>> programs_only = {
        "merge", "split", "pages", "protect", "unlock", "repair", "toOffice", "summarize", "translate"};
    return !programs_only.contains(job.options.value("op", ""));
}

// The pages of a toImages job, of the text recognition of a PDF, of a presentation of
// its pages or of its PDF/A copy, drawn by several workers at once, each a run of them.
// A toImages worker encodes its pages on threads of its own: one worker for every two
// cores, at most four. A recognition worker draws on one thread while its Tesseracts (the
// processors shared out in proportion to the pages) read what it drew, and a page is read
// only once drawn: one worker per core, at most eight, so that the last pages are drawn
// soon. A slides or PDF/A worker draws and encodes its pages on one thread, as the
// recognition's does: one worker per core, at most eight, too. The pages of all but
// toImages are joined into their one output once all are done, here even when one worker
// has them all. No more workers start than the PDF has pages.
JobShares page_shares(const Job& job)
{
    const std::string op = job.options.value("op", "");
    const bool ocr = op == "ocr" && !job.inputs.empty() && ocr_draws_pages(job.inputs.front());
    const bool pictures = op == "toSlides" || op == "toPdfa";
    const bool joined = ocr || pictures;
    if (op != "toImages" && !joined) return {};
    const unsigned cores = usable_processors();
    const std::size_t wanted = joined ? std::clamp<std::size_t>(cores, 1, 8) : std::clamp<std::size_t>(cores / 2, 1, 4);
    const std::size_t parts = job.inputs.empty() ? wanted : page_shares_for(job.inputs.front(), wanted);
    JobShares shares;
    for (std::size_t part = 0; part < parts && (parts > 1 || joined); ++part) {
        nlohmann::json options = job.options;
        options["pageShare"] = {{"part", part}, {"parts", parts}};
        shares.options.push_back(std::move(options));
    }
    if (ocr) shares.join = join_ocr_shares;
    if (pictures) shares.join = join_page_picture_shares;
    return shares;
}

// The kind's engine as the worker runs it: a share of the text recognition of a PDF,
// of its presentation or of its PDF/A copy draws only its own pages.
JobEngine engine_in_worker(JobKind kind)
{
    JobEngine engine = in_process_engine(kind);
    if (kind != JobKind::Pdf) return engine;
    engine.run = [whole = std::move(engine.run)](JobContext& context) {
        if (std::optional<JobOutputs> share = run_ocr_share(context)) return std::move(*share);
        if (std::optional<JobOutputs> share = run_page_picture_share(context)) return std::move(*share);
        return whole(context);
    };
    return engine;
}

// A worker that runs into its memory limit says so before it ends (its allocations fail;
// the limit never kills it). Killed, it was by someone else: the user, the system
// running out of memory for everyone, a shutdown; nothing of ours but a stop kills a
// worker, and a stop is answered before this.
bool killed_from_outside(int exit_code)
{
    return exit_code == 128 + SIGKILL;
}

EngineError pdf_ended_abruptly(const JobContext& context, int exit_code, std::optional<int> page)
{
    if (killed_from_outside(exit_code))
        return EngineError::message("this PDF could not be processed (its work stopped unexpectedly)");
    if (!page) return EngineError::message("the PDF is damaged (it could not be read)");
    const std::string op = context.job.options.value("op", "");
    const bool edits = op == "stamp" || op == "fill" || op == "crop" || op == "redact";
    return EngineError::message("the PDF is damaged (page " + std::to_string(*page) + " could not be " +
                                (edits ? "edited" : "read") + ")");
}

EngineError picture_ended_abruptly(const JobContext&, int, std::optional<int>)
{
    return EngineError::message("this picture could not be processed (its work stopped unexpectedly)");
}

// One worker's share of the machine's memory for `parallel_jobs` jobs at once.
std::function<std::optional<std::uint64_t>(std::size_t)> memory_limit(std::function<std::size_t()> parallel_jobs)
{
    return [parallel_jobs = std::move(parallel_jobs)](std::size_t workers) {
        return worker_memory_limit(parallel_jobs() * workers);
    };
}

} // namespace

ModelFileFn installed_model_file()
{
    return [](ModelId id) { return installed_model_path(id); };
}

JobEngine in_process_engine(JobKind kind)
{
    switch (kind) {
    case JobKind::Pdf:
        return pdf_job_engine(pictures_to_pdf, installed_model_file());
    case JobKind::Image:
        return image_job_engine(installed_model_file());
    default:
        return {};
    }
}

JobEngine worker_engine(JobKind kind, std::function<std::size_t()> parallel_jobs)
{
    JobWorkerSetup setup;
    setup.engine = in_process_engine(kind);
    setup.memory_limit = memory_limit(std::move(parallel_jobs));
    if (kind == JobKind::Pdf) {
        setup.in_worker = pdf_op_in_worker;
        setup.shares = page_shares;
        setup.ended_abruptly = pdf_ended_abruptly;
    } else {
        setup.in_worker = picture_job_in_worker;
        setup.reserve = reserve_picture_memory;
        setup.ended_abruptly = picture_ended_abruptly;
    }
    return job_worker_engine(std::move(setup));
}

ReadingRunner pdf_readings_in_workers(std::function<std::size_t()> parallel_jobs)
{
    auto setup = std::make_shared<JobWorkerSetup>();
    setup->memory_limit = memory_limit(std::move(parallel_jobs));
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
    limit_own_memory();
    pdfium::watch_page_loads([](int page) { send_to_parent({{"page", page}}); });
    return serve_job(argv[1], engine_in_worker, memory_message, pdf_reading_here);
}

} // namespace ruvo
