#include "engines/programs/job_worker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/programs/job_worker_threads.h"
#include "runtime/fan_out.h"
#include "runtime/processors.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

// Every kind of error comes back from a worker as the same error: kind, text and code.
TEST(JobWorkerErrors, EveryKindOfErrorSurvivesTheTrip)
{
    const EngineError errors[] = {
        EngineError::file_not_found("/in/a.pdf"),
        EngineError::not_a_file("/in"),
        EngineError::not_a_folder("/out/a.pdf"),
        EngineError::invalid_options("dpi must be between 72 and 600"),
        EngineError::unsupported("could not read page 2 of the PDF"),
        EngineError::cancelled(),
        EngineError::io(ENOSPC),
        EngineError::io_text("the disk went away"),
        EngineError::message("the PDF is damaged (page 3 could not be edited)"),
    };
    for (const EngineError& error : errors) {
        const nlohmann::json sent = nlohmann::json::parse(engine_error_json(error).dump());
        const EngineError back = engine_error_from_json(sent);
        EXPECT_EQ(back.kind(), error.kind()) << error.what();
        EXPECT_STREQ(back.what(), error.what());
        EXPECT_EQ(back.os_code(), error.os_code()) << error.what();
    }
    EXPECT_STREQ(engine_error_from_json(nlohmann::json("odd")).what(), "\"odd\"");
}

// What a worker under a memory limit says when its work ends with a signal: PDFium
// aborts on an allocation past the limit, with errno still ENOMEM, and that is said as the
// memory error; an abort for any other reason stays a crash. Each in a child of the test,
// since the handlers are the process's.
TEST(JobWorkerMemoryLimit, AnAbortAfterAFailedAllocationIsSaidAsTheMemoryError)
{
    ScratchDir dir;
    const fs::path request = dir.write("job.json", nlohmann::json{{"id", "j1"},
                                                                  {"kind", "pdf"},
                                                                  {"inputs", {"/in/a.pdf"}},
                                                                  {"outputDir", dir.path().string()},
                                                                  {"options", nlohmann::json::object()},
                                                                  {"batchIndex", 0},
                                                                  {"batchSize", 1},
                                                                  {"settings", nlohmann::json::object()}}
                                                       .dump());
    struct Ending {
        int error_number;
        bool said;
    };
    for (const Ending ending : {Ending{ENOMEM, true}, Ending{0, false}}) {
        SCOPED_TRACE(ending.error_number);
        const fs::path said = dir / ("said-" + std::to_string(ending.error_number));
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, STDOUT_FILENO);
            // Far above what the test takes: only the handlers matter here.
            ::setenv("RUVO_WORKER_MEMORY_LIMIT", std::to_string(std::uint64_t{1} << 50).c_str(), 1);
            if (!limit_own_memory()) ::_exit(2);
            const auto engine = [&](JobKind) {
                return JobEngine{{}, [&](JobContext&) -> JobOutputs {
                                     errno = ending.error_number;
                                     std::abort();
                                 }};
            };
            serve_job(request, engine,
                      [](JobKind) { return std::string("this PDF needs more memory than the app allows"); }, {});
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream file(said);
        const std::string lines((std::istreambuf_iterator<char>(file)), {});
        if (ending.said) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_NE(
                lines.find(
                    R"({"error":{"kind":"message","osCode":0,"payload":"this PDF needs more memory than the app allows"}})"),
                std::string::npos)
                << lines;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
            EXPECT_EQ(lines.find("error"), std::string::npos) << lines;
        }
    }
}

// Each worker of a job whose pages several share is handed its share beside the job's
// options, and the worker's engine sees it as its context's page share; the options it
// sees are the job's own. A job of one worker hands none.
TEST(JobWorkerPageShares, EachWorkersEngineSeesTheShareItIsHanded)
{
    ScratchDir dir;
    const fs::path requests = dir / "requests";
    fs::create_directories(requests);
    // A worker that keeps the request it was sent.
    write_script(dir / "bin" / "ruvo-job-worker",
                 "cp \"$1\" \"$(mktemp -p '" + requests.string() + "')\"\necho '{\"outputs\": []}'");
    const ScopedEnv bin("RUVO_BIN_DIR", (dir / "bin").string());
    const nlohmann::json options = {{"op", "toImages"}, {"format", "png"}, {"dpi", 72}};
    // What the engine saw in a worker serving the request: its share and its options.
    const auto seen_in_worker = [&](const fs::path& request) {
        const fs::path said = dir / "said";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, STDOUT_FILENO);
            const auto engine = [](JobKind) {
                return JobEngine{{}, [](JobContext& context) -> JobOutputs {
                                     const std::string share = context.page_share
                                                                   ? std::to_string(context.page_share->part) + " of " +
                                                                         std::to_string(context.page_share->parts)
                                                                   : "whole";
                                     return {share, context.job.options.dump()};
                                 }};
            };
            ::_exit(serve_job(request, engine, [](JobKind) { return std::string(); }, {}));
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream file(said);
        return nlohmann::json::parse(file).at("outputs").get<std::vector<std::string>>();
    };
    const struct {
        std::vector<PageShare> handed;
        std::multiset<std::string> seen;
    } cases[] = {
        {{{0, 2}, {1, 2}}, {"0 of 2", "1 of 2"}},
        {{}, {"whole"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handed.size());
        JobWorkerSetup setup;
        setup.start = [&](const Job&) {
            StartPlan plan;
            plan.shares = [&](unsigned) { return JobShares{c.handed, nullptr}; };
            return plan;
        };
        JobContext context;
        context.job.tool = JobKind::Pdf;
        context.job.output_dir = dir.path();
        context.job.options = options;
        job_worker_engine(setup).run(context);
        std::multiset<std::string> seen;
        for (const fs::directory_entry& request : fs::directory_iterator(requests)) {
            const std::vector<std::string> said = seen_in_worker(request.path());
            ASSERT_EQ(said.size(), 2U);
            seen.insert(said[0]);
            EXPECT_EQ(nlohmann::json::parse(said[1]), options);
            fs::remove(request.path());
        }
        EXPECT_EQ(seen, c.seen);
    }
}

// Each worker of a job is handed its part of the processors its job holds beside its
// memory limit, and the job's plan shares its work out for those processors; without a
// share a worker is handed none and takes every processor it may use.
TEST(JobWorkerThreadShare, EachWorkerIsHandedItsPartOfTheJobsProcessors)
{
    ScratchDir dir;
    // A worker that answers with the share it was handed.
    write_script(dir / "bin" / "ruvo-job-worker", R"(printf '{"outputs":["threads %s"]}\n' "$RUVO_WORKER_THREADS")");
    const ScopedEnv bin("RUVO_BIN_DIR", (dir / "bin").string());
    struct Case {
        std::size_t workers;
        std::optional<unsigned> job_processors;
        JobOutputs handed;
    };
    for (const Case& c : {Case{1, 8, {"threads 8"}}, Case{2, 8, {"threads 4", "threads 4"}},
                          Case{3, 2, {"threads 1", "threads 1", "threads 1"}}, Case{1, std::nullopt, {"threads "}}}) {
        SCOPED_TRACE(c.workers);
        JobWorkerSetup setup;
        if (c.job_processors) {
            setup.take_share = [&c] { return std::make_shared<const JobShare>(std::nullopt, *c.job_processors); };
        }
        unsigned planned_for = 0;
        setup.start = [&](const Job&) {
            StartPlan plan;
            plan.shares = [&](unsigned processors) {
                planned_for = processors;
                return JobShares{std::vector<PageShare>(c.workers), nullptr};
            };
            return plan;
        };
        JobContext context;
        context.job.tool = JobKind::Pdf;
        context.job.output_dir = dir.path();
        EXPECT_EQ(job_worker_engine(setup).run(context), c.handed);
        EXPECT_EQ(planned_for, c.job_processors.value_or(usable_processors()));
    }
}

// A job that runs in this process and fans out here takes its share as a job in workers
// does and runs its steps on its processors; one that does not takes no share.
TEST(JobWorkerThreadShare, AJobThatFansOutHereRunsOnItsShareOfTheProcessors)
{
    for (const bool fans_out : {true, false}) {
        SCOPED_TRACE(fans_out);
        int shares_taken = 0;
        JobWorkerSetup setup;
        setup.take_share = [&] {
            ++shares_taken;
            return std::make_shared<const JobShare>(std::nullopt, 3);
        };
        unsigned threads_here = 0;
        setup.start = [&](const Job&) {
            StartPlan plan;
            plan.run_here = [&](JobContext&) {
                threads_here = thread_share();
                return JobOutputs{};
            };
            plan.fans_out_here = fans_out;
            return plan;
        };
        JobContext context;
        job_worker_engine(setup).run(context);
        EXPECT_EQ(threads_here, fans_out ? 3U : usable_processors());
        EXPECT_EQ(shares_taken, fans_out ? 1 : 0);
        EXPECT_EQ(thread_share(), usable_processors());
    }
}

// A job that fans out here follows its share as jobs start and end beside it: its steps
// and the fan-outs it starts then take its new share.
TEST(JobWorkerThreadShare, AJobThatFansOutHereFollowsItsShareAsItIsResized)
{
    MachineShares machine;
    JobWorkerSetup setup;
    setup.take_share = [&] { return machine.start_job({0, 8}, 4); };
    std::vector<unsigned> seen;
    setup.start = [&](const Job&) {
        StartPlan plan;
        plan.fans_out_here = true;
        plan.run_here = [&](JobContext&) {
            seen.push_back(thread_share());
            {
                const auto beside = machine.start_job({0, 8}, 4, 2);
                FanOut on_its_own_thread(
                    1, [&](std::size_t) { seen.push_back(thread_share()); }, {}, 1);
                on_its_own_thread.wait();
            }
            seen.push_back(thread_share());
            return JobOutputs{};
        };
        return plan;
    };
    JobContext context;
    job_worker_engine(setup).run(context);
    EXPECT_EQ(seen, (std::vector<unsigned>{8, 4, 8}));
}

// Each worker is told its new part of its job's processors as its job's share is
// re-sized while it runs: two workers of a job of 8 processors start on 4 each, and are
// told 2 once a job beside theirs leaves it 4.
TEST(JobWorkerThreadShare, EachWorkerIsToldItsNewPartAsItsJobsShareIsResized)
{
    ScratchDir dir;
    // A worker that says it has started, then answers with its part at the start and the
    // first it is told.
    write_script(dir / "bin" / "ruvo-job-worker", R"sh(printf '{"progress":0.5}\n'
read told < "$RUVO_WORKER_THREADS_PIPE"
printf '{"outputs":["%s then %s"]}\n' "$RUVO_WORKER_THREADS" "$(printf %s "$told" | tr -dc 0-9)")sh");
    const ScopedEnv bin("RUVO_BIN_DIR", (dir / "bin").string());
    const auto share = std::make_shared<JobShare>(std::nullopt, 8);
    JobWorkerSetup setup;
    setup.take_share = [&] { return share; };
    setup.start = [&](const Job&) {
        StartPlan plan;
        plan.shares = [](unsigned) { return JobShares{{PageShare{0, 2}, PageShare{1, 2}}, nullptr}; };
        return plan;
    };
    JobContext context;
    context.job.tool = JobKind::Pdf;
    context.job.output_dir = dir.path();
    // Both workers have started once both are halfway.
    context.progress = [&](double fraction) {
        if (fraction >= 0.5) share->resize(4);
    };
    EXPECT_EQ(job_worker_engine(setup).run(context), (JobOutputs{"4 then 2", "4 then 2"}));
}

// The worker's side: it takes each part it is told as its thread_share().
TEST(JobWorkerThreadShare, AWorkerTakesEachPartItIsTold)
{
    ScratchDir dir;
    JobShare share(std::nullopt, 8);
    {
        const ThreadsForWorker told(dir.path(), share, 2);
        std::vector<std::unique_ptr<ScopedEnv>> handed;
        for (const std::string& entry : told.environment()) {
            const std::size_t equals = entry.find('=');
            handed.push_back(std::make_unique<ScopedEnv>(entry.substr(0, equals).c_str(), entry.substr(equals + 1)));
        }
        take_thread_share();
        EXPECT_EQ(thread_share(), 4U);
        for (const unsigned processors : {2U, 6U}) {
            share.resize(processors);
            const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
            while (thread_share() != processors / 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(thread_share(), processors / 2);
        }
    }
    set_thread_share(0);
}

TEST(JobWorkerThreadShare, AWorkerTakesTheShareItIsHanded)
{
    {
        const ScopedEnv handed("RUVO_WORKER_THREADS", "3");
        take_thread_share();
        EXPECT_EQ(thread_share(), 3U);
    }
    set_thread_share(0);
    take_thread_share();
    EXPECT_EQ(thread_share(), usable_processors());
}

} // namespace
} // namespace ruvo
