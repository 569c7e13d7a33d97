#include "engines/programs/job_worker.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/programs/job_worker_threads.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "platform/program_search.h"
#include "runtime/fan_out.h"
#include "runtime/processors.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{

constexpr std::string_view kWorkerProgram = "ruvo-job-worker";

// What one worker is given beside the job: the pages it draws (none: the whole job), the
// folder its outputs go to (none for a reading), its stop, and the reading it does (none
// for a job's work).
struct WorkerTask {
    std::optional<PageShare> page_share;
    fs::path output_dir;
    std::stop_token stop;
    std::string_view reading = {};
};

nlohmann::json request_json(const JobContext& context, const WorkerTask& task)
{
    const Job& job = context.job;
    nlohmann::json request = {{"id", job.id},
                              {"kind", job_kind_name(job.tool)},
                              {"inputs", job.inputs},
                              {"outputDir", task.output_dir.string()},
                              {"options", job.options},
                              {"batchIndex", job.batch_index},
                              {"batchSize", job.batch_size},
                              {"settings", {{"hardwareEncoding", context.settings.hardware_encoding}}}};
    if (!task.reading.empty()) request["reading"] = task.reading;
    if (task.page_share) request["pageShare"] = {{"part", task.page_share->part}, {"parts", task.page_share->parts}};
    return request;
}

// What the worker said, line by line.
class WorkerAnswer
{
  public:
    explicit WorkerAnswer(const ProgressFn& progress) : progress_(progress) {}

    void feed(std::string_view chunk)
    {
        // An answer may be one long line: only what came now is searched for its end.
        std::size_t from = partial_.size();
        partial_.append(chunk);
        for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = 0) {
            take(nlohmann::json::parse(partial_.substr(0, end), nullptr, false));
            partial_.erase(0, end + 1);
        }
    }

    std::optional<JobOutputs> outputs;
    std::optional<nlohmann::json> answer;
    std::optional<EngineError> error;
    std::optional<int> page;
    bool out_of_memory = false;
    std::vector<fs::path> temps;

  private:
    void take(const nlohmann::json& line)
    {
        if (!line.is_object()) return;
        if (const auto it = line.find("progress"); it != line.end() && it->is_number()) {
            if (progress_) progress_(it->get<double>());
        } else if (const auto page_it = line.find("page"); page_it != line.end() && page_it->is_number_integer()) {
            page = page_it->get<int>();
        } else if (line.value("outOfMemory", false)) {
            out_of_memory = true;
        } else if (const auto temp = line.find("temp"); temp != line.end() && temp->is_string()) {
            temps.emplace_back(temp->get<std::string>());
        } else if (const auto done = line.find("outputs"); done != line.end() && done->is_array()) {
            JobOutputs paths;
            for (const auto& path : *done)
                if (path.is_string()) paths.emplace_back(path.get<std::string>());
            outputs = std::move(paths);
        } else if (const auto read = line.find("answer"); read != line.end()) {
            answer = *read;
        } else if (const auto failed = line.find("error"); failed != line.end()) {
            error = engine_error_from_json(*failed);
        }
    }

    const ProgressFn& progress_;
    std::string partial_;
};

void remove_files(const std::vector<fs::path>& files)
{
    for (const fs::path& file : files) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

// What a worker may take of the machine: at most `memory` (none: no limit), and its part
// of the processors of `share` among `workers` workers, as they are re-sized while it
// runs (none: as many as it may use).
struct WorkerLimits {
    std::optional<std::uint64_t> memory;
    const JobShare* share = nullptr;
    std::size_t workers = 1;
};

// The limits of each of `workers` workers that share the work of a job holding `share`.
WorkerLimits limits_of(const JobShare* share, std::size_t workers)
{
    if (!share) return {};
    return {share->worker_limit(workers), share, workers};
}

// The share of the machine a job or a reading holds while its workers run; none without limits.
std::shared_ptr<const JobShare> take_share(const JobWorkerSetup& setup)
{
    return setup.take_share ? setup.take_share() : nullptr;
}

// How one worker ended.
struct WorkerEnd {
    std::optional<JobOutputs> outputs;
    std::optional<nlohmann::json> answer;
    std::optional<EngineError> error;
    std::optional<int> page;
    bool out_of_memory = false;
    std::vector<fs::path> temps;
    ChildResult result;
    // What kept the worker from starting.
    std::exception_ptr failure;

    bool succeeded() const { return !failure && (outputs || answer) && !error && result.exit_code == 0; }
};

WorkerEnd run_one_worker(const JobContext& context, const WorkerTask& task, const WorkerLimits& limits,
                         const ProgressFn& progress)
{
    WorkerEnd end;
    try {
        // The worker's own temporary folder, so that whatever a killed worker leaves goes with it.
        const WorkDir work;
        const fs::path request = work.path() / "job.json";
        const fs::path temp_dir = work.path() / "tmp";
        io_errors_as_engine_errors([&] {
            fs::create_directory(temp_dir);
            std::ofstream(request, std::ios::binary) << request_json(context, task).dump();
        });
        ChildCommand command(find_program(kWorkerProgram), {path_arg(request)}, {"TMPDIR=" + temp_dir.string()});
        if (limits.memory) command.environment.push_back("RUVO_WORKER_MEMORY_LIMIT=" + std::to_string(*limits.memory));
        std::optional<ThreadsForWorker> threads;
        if (limits.share) {
            threads.emplace(work.path(), *limits.share, limits.workers);
            std::ranges::move(threads->environment(), std::back_inserter(command.environment));
        }
        WorkerAnswer answer(progress);
        ChildRunOptions run;
        run.stop = task.stop;
        run.on_stdout = [&answer](std::string_view chunk) { answer.feed(chunk); };
        end.result = run_child(command, run);
        end.outputs = std::move(answer.outputs);
        end.answer = std::move(answer.answer);
        end.error = std::move(answer.error);
        end.page = answer.page;
        end.out_of_memory = answer.out_of_memory;
        end.temps = std::move(answer.temps);
    } catch (...) {
        end.failure = std::current_exception();
    }
    return end;
}

// Each worker on its share at once, into its folder, the job's progress the mean of theirs.
// With `stop_others_on_failure` a share that fails stops every other; without, the others
// run to their end (a worker stopped halfway could not name the outputs it has written).
std::vector<WorkerEnd> run_shares(const JobShare* share, const JobContext& context,
                                  const std::vector<std::optional<PageShare>>& shares,
                                  const std::vector<fs::path>& folders, bool stop_others_on_failure)
{
    const WorkerLimits limit = limits_of(share, shares.size());
    if (shares.size() == 1)
        return {run_one_worker(context, {shares.front(), folders.front(), context.stop}, limit, context.progress)};

    std::mutex progress_mutex;
    std::vector<double> fractions(shares.size(), 0.0);
    std::vector<ProgressFn> progress(shares.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
        progress[i] = [&, i](double fraction) {
            const std::lock_guard lock(progress_mutex);
            fractions[i] = fraction;
            double sum = 0;
            for (const double each : fractions)
                sum += each;
            if (context.progress) context.progress(sum / static_cast<double>(fractions.size()));
        };
    }
    std::vector<std::stop_source> stops(shares.size());
    const std::stop_callback stop_all(context.stop, [&stops] {
        for (std::stop_source& stop : stops)
            stop.request_stop();
    });
    std::vector<WorkerEnd> ends(shares.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < shares.size(); ++i)
            workers.emplace_back([&, i] {
                ends[i] = run_one_worker(context, {shares[i], folders[i], stops[i].get_token()}, limit, progress[i]);
                // A share may hold no pages at all, and so report nothing on the way.
                if (ends[i].succeeded()) {
                    progress[i](1.0);
                } else if (stop_others_on_failure) {
                    for (std::stop_source& other : stops)
                        other.request_stop();
                }
            });
    }
    return ends;
}

// The error a worker that failed of itself ended its work with; `held` is what its job held.
[[noreturn]] void throw_failure(const JobWorkerSetup& setup, const StartPlan& plan, const JobShare* held,
                                const WorkerEnd& failed)
{
    if (failed.failure) std::rethrow_exception(failed.failure);
    if (failed.error && failed.out_of_memory && held && setup.out_of_memory) throw setup.out_of_memory(*held);
    if (failed.error) throw *failed.error;
    if (setup.ended_abruptly) throw setup.ended_abruptly(plan, failed.result.exit_code, failed.page);
    throw EngineError::message(program_failure_message(kWorkerProgram, failed.result.stderr_tail));
}

// A share stopped because another failed: not a failure of its own.
bool failed_of_itself(const WorkerEnd& end)
{
    return !end.succeeded() && end.result.end != ChildEnd::Stopped;
}

// The output folder of each share: the job's, or a work folder of each share's own in `pieces`.
std::vector<fs::path> share_folders(const JobContext& context, std::size_t shares, const WorkDir* pieces)
{
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < shares; ++i) {
        if (!pieces) {
            folders.emplace_back(context.job.output_dir);
            continue;
        }
        folders.push_back(pieces->path() / std::to_string(i));
        io_errors_as_engine_errors([&] { fs::create_directory(folders.back()); });
    }
    return folders;
}

JobOutputs run_in_worker(const JobWorkerSetup& setup, const StartPlan& plan, JobContext& context)
{
    const std::shared_ptr<void> reserved = setup.reserve ? setup.reserve(plan.reserve_bytes, context.stop) : nullptr;
    const std::shared_ptr<const JobShare> share = take_share(setup);
    const JobShares shares = plan.shares ? plan.shares(share ? share->processors() : usable_processors()) : JobShares{};
    std::vector<std::optional<PageShare>> pages(shares.pages.begin(), shares.pages.end());
    if (pages.empty()) pages.emplace_back(); // one worker, the whole job
    std::optional<WorkDir> pieces;
    if (shares.join) pieces.emplace();
    const std::vector<fs::path> folders = share_folders(context, pages.size(), pieces ? &*pieces : nullptr);
    std::vector<WorkerEnd> ends = run_shares(share.get(), context, pages, folders, bool(shares.join));

    if (std::ranges::all_of(ends, &WorkerEnd::succeeded)) {
        std::vector<JobOutputs> each;
        for (WorkerEnd& end : ends)
            each.push_back(std::move(*end.outputs));
        if (shares.join) return shares.join(context, each);
        JobOutputs outputs;
        for (JobOutputs& share : each)
            std::ranges::move(share, std::back_inserter(outputs));
        return outputs;
    }
    // The temporary outputs the workers named and left: a killed worker cannot remove its own.
    for (const WorkerEnd& end : ends)
        remove_files(end.temps);
    const auto failed = std::ranges::find_if(ends, failed_of_itself);
    // The outputs finished before a cancel stay, those of every share (pages a user may
    // want, although the job ends cancelled).
    if (context.cancelled() || failed == ends.end()) throw EngineError::cancelled();
    // What came before the failure stays, as when one worker draws it all; the shares
    // after it are work past the failure.
    for (auto later = std::next(failed); later != ends.end(); ++later) {
        if (later->outputs) remove_files(*later->outputs);
    }
    throw_failure(setup, plan, share.get(), *failed);
}

} // namespace

nlohmann::json engine_error_json(const EngineError& error)
{
    using Kind = EngineError::Kind;
    std::string_view kind = "message";
    switch (error.kind()) {
    case Kind::FileNotFound:
        kind = "fileNotFound";
        break;
    case Kind::NotAFile:
        kind = "notAFile";
        break;
    case Kind::NotAFolder:
        kind = "notAFolder";
        break;
    case Kind::InvalidOptions:
        kind = "invalidOptions";
        break;
    case Kind::Unsupported:
        kind = "unsupported";
        break;
    case Kind::Cancelled:
        kind = "cancelled";
        break;
    case Kind::Io:
        kind = "io";
        break;
    case Kind::Message:
        break;
    }
    return {{"kind", kind}, {"payload", error.payload()}, {"osCode", error.os_code()}};
}

EngineError engine_error_from_json(const nlohmann::json& value)
{
    if (!value.is_object()) return EngineError::message(value.dump());
    const std::string kind = value.value("kind", "message");
    std::string payload = value.value("payload", "");
    if (kind == "fileNotFound") return EngineError::file_not_found(payload);
    if (kind == "notAFile") return EngineError::not_a_file(payload);
    if (kind == "notAFolder") return EngineError::not_a_folder(payload);
    if (kind == "invalidOptions") return EngineError::invalid_options(std::move(payload));
    if (kind == "unsupported") return EngineError::unsupported(std::move(payload));
    if (kind == "cancelled") return EngineError::cancelled();
    if (kind == "io") {
        const int code = value.value("osCode", 0);
        return code != 0 ? EngineError::io(code) : EngineError::io_text(std::move(payload));
    }
    return EngineError::message(std::move(payload));
}

JobEngine job_worker_engine(JobWorkerSetup setup)
{
    auto shared = std::make_shared<const JobWorkerSetup>(std::move(setup));
    return JobEngine{
        shared->plan,
        [shared](JobContext& context) {
            const StartPlan plan = shared->start ? shared->start(context.job) : StartPlan{};
            if (plan.run_here && !plan.fans_out_here) return plan.run_here(context);
            if (plan.run_here) {
                const std::shared_ptr<const JobShare> share = take_share(*shared);
                if (!share) return plan.run_here(context);
                const ThreadShareHere threads(share->live_processors());
                return plan.run_here(context);
            }
            return run_in_worker(*shared, plan, context);
        },
    };
}

nlohmann::json read_in_worker(const JobWorkerSetup& setup, const JobContext& context, std::string_view reading)
{
    // Its arguments are no job's options: nothing is read from them.
    const StartPlan reading_plan{.page_work = PageWork::Read};
    const std::shared_ptr<const JobShare> share = take_share(setup);
    WorkerEnd end =
        run_one_worker(context, {std::nullopt, {}, context.stop, reading}, limits_of(share.get(), 1), nullptr);
    if (end.succeeded() && end.answer) return std::move(*end.answer);
    remove_files(end.temps);
    if (context.cancelled() || end.result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    throw_failure(setup, reading_plan, share.get(), end);
}

namespace
{

std::mutex reading_mutex;
ReadingRunner reading_runner;

} // namespace

void set_reading_runner(ReadingRunner runner)
{
    const std::lock_guard lock(reading_mutex);
    reading_runner = std::move(runner);
}

std::optional<nlohmann::json> run_reading(std::string_view reading, const fs::path& input, const nlohmann::json& args,
                                          std::stop_token stop)
{
    ReadingRunner runner;
    {
        const std::lock_guard lock(reading_mutex);
        runner = reading_runner;
    }
    if (!runner) return std::nullopt;
    return runner(reading, input, args, std::move(stop));
}

} // namespace ruvo
