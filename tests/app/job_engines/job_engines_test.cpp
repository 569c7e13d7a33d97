// How the PDF and picture jobs run in workers, as the job queue binds them: what a job
// settles when it starts, seen from a stand-in worker that ends as a crash or a kill
// would end the real one, or that marks that it was started at all.
#include "app/job_engines/job_engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/image/image_options.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_options.h"
#include "runtime/machine_share.h"
#include "runtime/processors.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::error_text;

// Options a stamp reads: a job of them edits its pages.
const json kStamp = {{"op", "stamp"}, {"spec", {{"header", "Draft"}}}};
// Options of pages to pictures: a job of them shares its pages among workers.
const json kPagesToPictures = {{"op", "toImages"}, {"format", "png"}, {"dpi", 72}};

class JobEnginesInWorkers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The worker marks its start, then ends as its input's name says: a crash in
        // PDFium while loading page 2 or before any page, an answer naming the memory
        // limit or the threads it was handed, the memory error, or killed by someone else.
        testing::write_script(dir / "bin" / "ruvo-job-worker", "touch '" + started.string() + "'\n" + R"sh(
case "$(cat "$1")" in
*crash-on-page-2*) echo '{"page": 1}'; echo '{"page": 2}'; kill -SEGV $$ ;;
*crash-on-opening*) kill -ABRT $$ ;;
*report-limit*) printf '{"outputs": ["%s"]}\n' "$RUVO_WORKER_MEMORY_LIMIT" ;;
*report-threads*) printf '{"outputs": ["%s"]}\n' "$RUVO_WORKER_THREADS" ;;
*out-of-memory*) echo '{"outOfMemory": true}'
  echo '{"error": {"kind": "message", "payload": "this PDF needs more memory than the app allows"}}'; exit 1 ;;
*) kill -KILL $$ ;;
esac
)sh");
        fs::create_directory(dir / "out");
    }

    // The job run as the queue runs it when it runs up to `parallel_jobs` at once.
    JobOutputs run(JobKind kind, const fs::path& input, const json& options, std::size_t parallel_jobs = 1)
    {
        JobContext context;
        context.job.tool = kind;
        context.job.inputs = {input.string()};
        context.job.output_dir = (dir / "out").string();
        context.job.options = options;
        const JobEngine engine = worker_engine(kind, [parallel_jobs] { return parallel_jobs; });
        return engine.run(context);
    }

    std::string run_job(JobKind kind, const fs::path& input, const json& options, std::size_t parallel_jobs = 1)
    {
        return error_text([&] { run(kind, input, options, parallel_jobs); });
    }

    testing::ScratchDir dir;
    fs::path started = dir / "started";
    testing::ScopedEnv bin{"RUVO_BIN_DIR", (dir / "bin").string()};
};

// A worker that ends without an answer fails its job with words for what the job did to
// the page it ended on.
TEST_F(JobEnginesInWorkers, AnAbruptEndIsWordedByWhatTheJobDoesToItsPages)
{
    const struct {
        JobKind kind;
        const char* input;
        json options;
        const char* error;
    } cases[] = {
        {JobKind::Pdf, "crash-on-page-2.pdf", kStamp, "the PDF is damaged (page 2 could not be edited)"},
        {JobKind::Pdf,
         "crash-on-page-2.pdf",
         {{"op", "compress"}, {"level", "medium"}},
         "the PDF is damaged (page 2 could not be read)"},
        {JobKind::Pdf, "crash-on-opening.pdf", kStamp, "the PDF is damaged (it could not be read)"},
        {JobKind::Pdf, "killed.pdf", kStamp, "this PDF could not be processed (its work stopped unexpectedly)"},
        {JobKind::Image,
         "crash-on-page-2.png",
         {{"format", "avif"}},
         "this picture could not be processed (its work stopped unexpectedly)"},
    };
    for (const auto& c : cases) {
        const fs::path input = dir.write(c.input, testing::text_pdf(3));
        EXPECT_EQ(run_job(c.kind, input, c.options), c.error) << c.input << " " << c.options.dump();
    }
}

// What a PDF job's worker may take on a machine of 8 GB: a job that starts alone has the
// whole budget of 6 GiB at every setting of the jobs run at once (a 266-page redaction
// peaks at about 4 GB: bench/README.md), one that starts while another holds it its
// equal share.
TEST_F(JobEnginesInWorkers, AJobThatStartsAloneIsHandedTheWholeBudgetAtEverySetting)
{
    const testing::ScopedEnv machine("RUVO_MACHINE_MEMORY", std::to_string(std::uint64_t{8} << 30));
    const fs::path pdf = dir.write("report-limit.pdf", testing::text_pdf(1));
    const json redact = {{"op", "redact"}, {"terms", {"the"}}};
    for (std::size_t parallel_jobs = 1; parallel_jobs <= 16; ++parallel_jobs) {
        EXPECT_EQ(run(JobKind::Pdf, pdf, redact, parallel_jobs), JobOutputs{std::to_string(std::uint64_t{6} << 30)})
            << parallel_jobs;
    }
    const auto other = start_job_share(6);
    EXPECT_EQ(run(JobKind::Pdf, pdf, redact, 6), JobOutputs{std::to_string(std::uint64_t{1} << 30)});
}

// A job that starts alone has every processor at every setting of the jobs run at once:
// a compress job's one worker is handed them all, and the page workers of pages to
// pictures (one for every two processors) share them out between them.
TEST_F(JobEnginesInWorkers, AJobThatStartsAloneIsHandedEveryProcessorAtEverySetting)
{
    const unsigned processors = usable_processors();
    const fs::path pdf = dir.write("report-threads.pdf", testing::text_pdf(8));
    const std::size_t page_workers = std::clamp<std::size_t>(processors / 2, 1, 4);
    const JobOutputs each_page_worker(page_workers,
                                      std::to_string(std::max<std::size_t>(1, processors / page_workers)));
    for (std::size_t parallel_jobs = 1; parallel_jobs <= 8; ++parallel_jobs) {
        SCOPED_TRACE(parallel_jobs);
        EXPECT_EQ(run(JobKind::Pdf, pdf, {{"op", "compress"}, {"level", "medium"}}, parallel_jobs),
                  JobOutputs{std::to_string(processors)});
        EXPECT_EQ(run(JobKind::Pdf, pdf, kPagesToPictures, parallel_jobs), each_page_worker);
    }
}

// A job that starts while three others run has its equal share of the processors, and
// its page workers between them run no more threads than that share: four jobs on 8
// processors run 2 threads each, not a worker for every processor.
TEST_F(JobEnginesInWorkers, AJobBesideOthersStartsNoMoreThreadsThanItsEqualShare)
{
    const unsigned processors = usable_processors();
    const fs::path pdf = dir.write("report-threads.pdf", testing::text_pdf(8));
    const std::shared_ptr<const JobShare> others[] = {start_job_share(4), start_job_share(4), start_job_share(4)};
    const std::size_t equal = std::max(1U, processors / 4);
    const std::size_t page_workers = std::clamp<std::size_t>(equal / 2, 1, 4);
    const JobOutputs handed = run(JobKind::Pdf, pdf, kPagesToPictures, 4);
    EXPECT_EQ(handed, JobOutputs(page_workers, std::to_string(std::max<std::size_t>(1, equal / page_workers))));
    EXPECT_EQ(run(JobKind::Pdf, pdf, {{"op", "compress"}, {"level", "medium"}}, 4), JobOutputs{std::to_string(equal)});
}

// The first of four jobs queued together is handed a quarter of the processors, not all
// of them: the jobs after it start right away and take theirs.
TEST_F(JobEnginesInWorkers, TheFirstOfJobsQueuedTogetherIsHandedItsPart)
{
    const unsigned processors = usable_processors();
    const fs::path pdf = dir.write("report-threads.pdf", testing::text_pdf(1));
    JobContext context;
    context.job.tool = JobKind::Pdf;
    context.job.inputs = {pdf.string()};
    context.job.output_dir = (dir / "out").string();
    context.job.options = {{"op", "compress"}, {"level", "medium"}};
    const JobEngine engine = worker_engine(
        JobKind::Pdf, [] { return std::size_t{4}; }, [] { return std::size_t{4}; });
    EXPECT_EQ(engine.run(context), JobOutputs{std::to_string(std::max(1U, processors / 4))});
}

// A worker that runs out of memory blames the file only where its job had the whole
// budget; where the jobs running when it started held part of it, the words say so.
TEST_F(JobEnginesInWorkers, TheMemoryErrorBlamesTheFileOnlyForTheWholeBudget)
{
    const testing::ScopedEnv machine("RUVO_MACHINE_MEMORY", std::to_string(std::uint64_t{8} << 30));
    const fs::path pdf = dir.write("out-of-memory.pdf", testing::text_pdf(1));
    EXPECT_EQ(run_job(JobKind::Pdf, pdf, kStamp, 6), "this PDF needs more memory than the app allows");
    const auto other = start_job_share(6);
    EXPECT_EQ(run_job(JobKind::Pdf, pdf, kStamp, 6),
              "this PDF needs more memory than the app allows one file while others are converted at the same "
              "time: convert it again on its own, or lower \"Files converted at the same time\" in Settings");
}

// Options that no longer read when the job starts fail it there, with the error the
// kind's reading of them gives, and no worker is started for them.
TEST_F(JobEnginesInWorkers, OptionsThatDoNotReadFailTheJobBeforeAnyWorker)
{
    const fs::path pdf = dir.write("report.pdf", testing::text_pdf(1));
    const fs::path picture = dir.write("photo.png", "not read: the options fail first");
    const struct {
        JobKind kind;
        fs::path input;
        json options;
        std::function<void(const json&)> read;
    } cases[] = {
        {JobKind::Pdf, pdf, {{"op", "shrink"}}, [](const json& o) { parse_pdf_options(o); }},
        {JobKind::Pdf, pdf, json::array({"compress"}), [](const json& o) { parse_pdf_options(o); }},
        {JobKind::Pdf,
         pdf,
         {{"op", "compress"}, {"level", "medium"}, {"dpi", 20}},
         [](const json& o) { parse_pdf_options(o); }},
        {JobKind::Image, picture, {{"format", "bmp2"}}, [](const json& o) { parse_image_options(o); }},
    };
    for (const auto& c : cases) {
        fs::remove(started);
        const std::string expected = error_text([&] { c.read(c.options); });
        ASSERT_NE(expected, "") << c.options.dump();
        EXPECT_EQ(run_job(c.kind, c.input, c.options), expected) << c.options.dump();
        EXPECT_FALSE(fs::exists(started)) << c.options.dump();
    }
}

// A reading's arguments are no job's options, even where they would read as an edit's:
// the page a reading's worker ends on was being read.
TEST_F(JobEnginesInWorkers, AReadingsPagesAreReadWhateverItsArguments)
{
    set_reading_runner(pdf_readings_in_workers([] { return std::size_t{1}; }));
    const fs::path pdf = dir.write("crash-on-page-2.pdf", testing::text_pdf(3));
    for (const json& args : {json{{"width", 120}}, kStamp}) {
        EXPECT_EQ(error_text([&] { run_reading("thumbnails", pdf, args, {}); }),
                  "the PDF is damaged (page 2 could not be read)")
            << args.dump();
    }
    set_reading_runner(nullptr);
}

} // namespace
} // namespace ruvo
