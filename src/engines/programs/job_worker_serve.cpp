// The worker's side of job_worker.h.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/programs/job_worker.h"
#include "fs/temp_watch.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{

std::mutex& send_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The memory error of the job being served, its "outOfMemory" line first, for the
// terminate handler of a thread whose allocation failed outside any catch.
std::string& memory_error_line()
{
    static std::string line;
    return line;
}

void write_all(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

// An allocation past the memory limit fails, and PDFium (and the C library, where its
// heap is found broken) then ends the process with a signal rather than throw. errno
// still holds that failure's ENOMEM on the thread the signal came to: said to the parent
// as the memory error, as a thrown bad_alloc is, so that the end is not taken for a crash
// on a damaged file. Any other such end goes on as the signal's.
void on_fatal_signal(int signal)
{
    if (errno == ENOMEM) {
        write_all(memory_error_line());
        ::_exit(1);
    }
    // The handler was reset when it ran: the signal now ends the process as it would have.
    ::raise(signal);
}

void report_memory_failures_on_fatal_signals()
{
    struct sigaction action {
    };
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGABRT, SIGTRAP, SIGILL, SIGBUS})
        ::sigaction(signal, &action, nullptr);
}

[[noreturn]] void on_terminate()
{
    bool out_of_memory = false;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (...) {
        }
    }
    if (out_of_memory) {
        write_all(memory_error_line());
        ::_exit(1);
    }
    std::abort();
}

// The job, its settings and the page share it was handed, from the request the parent wrote.
void read_request(const fs::path& request, JobContext& context, std::string& reading)
{
    std::ifstream file(request, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json value = nlohmann::json::parse(text.str());
    reading = value.value("reading", "");
    Job& job = context.job;
    job.id = value.at("id").get<std::string>();
    const auto kind = job_kind_from_name(value.at("kind").get<std::string>());
    if (!kind) throw EngineError::message("the worker was sent a job of an unknown kind");
    job.tool = *kind;
    job.inputs = value.at("inputs").get<std::vector<std::string>>();
    job.output_dir = value.at("outputDir").get<std::string>();
    job.options = value.at("options");
    job.batch_index = value.at("batchIndex").get<std::size_t>();
    job.batch_size = value.at("batchSize").get<std::size_t>();
    context.settings.hardware_encoding = value.at("settings").value("hardwareEncoding", true);
    if (const auto share = value.find("pageShare"); share != value.end())
        context.page_share = PageShare{share->at("part").get<std::uint32_t>(), share->at("parts").get<std::uint32_t>()};
}

} // namespace

bool limit_own_memory()
{
    const char* asked = std::getenv("RUVO_WORKER_MEMORY_LIMIT");
    if (asked == nullptr) return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_DATA, &limit) != 0) return false;
    const auto bytes = static_cast<rlim_t>(std::strtoull(asked, nullptr, 10));
    if (bytes == 0) return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) return false;
    report_memory_failures_on_fatal_signals();
    return true;
}

void send_to_parent(const nlohmann::json& line)
{
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::lock_guard lock(send_mutex());
    write_all(text);
}

int serve_job(const fs::path& request, const std::function<JobEngine(JobKind)>& engine_for,
              const std::function<std::string(JobKind)>& memory_message, const ReadingFn& read)
{
    JobContext context;
    std::string reading;
    try {
        read_request(request, context, reading);
    } catch (const std::exception& error) {
        send_to_parent({{"error", engine_error_json(EngineError::message(error.what()))}});
        return 1;
    }
    const EngineError out_of_memory = EngineError::message(memory_message(context.job.tool));
    memory_error_line() = nlohmann::json{{"outOfMemory", true}}.dump() + "\n" +
                          nlohmann::json{{"error", engine_error_json(out_of_memory)}}.dump() + "\n";
    std::set_terminate(on_terminate);
    watch_temp_outputs([](const fs::path& temp) { send_to_parent({{"temp", temp.string()}}); });
    context.progress = [](double fraction) { send_to_parent({{"progress", fraction}}); };

    try {
        if (!reading.empty()) {
            send_to_parent({{"answer", read(reading, context)}});
            return 0;
        }
        const JobEngine engine = engine_for(context.job.tool);
        if (!engine.run) throw EngineError::message("the worker has no engine for this kind of job");
        const JobOutputs outputs = engine.run(context);
        nlohmann::json paths = nlohmann::json::array();
        for (const fs::path& output : outputs)
            paths.push_back(output.string());
        send_to_parent({{"outputs", paths}});
        return 0;
    } catch (const EngineError& error) {
        send_to_parent({{"error", engine_error_json(error)}});
    } catch (const std::bad_alloc&) {
        send_to_parent({{"outOfMemory", true}});
        send_to_parent({{"error", engine_error_json(out_of_memory)}});
    } catch (const std::exception& error) {
        send_to_parent({{"error", engine_error_json(EngineError::message(error.what()))}});
    }
    return 1;
}

} // namespace ruvo
