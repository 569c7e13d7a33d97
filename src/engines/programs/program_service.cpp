#include "engines/programs/program_service.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/child_session.h"
#include "platform/folders.h"
#include "platform/program_search.h"
#include "platform/sandbox.h"

namespace ruvo
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// How long an ended run may take to be confirmed before the whole service is killed.
constexpr auto cancel_grace = 10s;

struct Reply {
    bool done = false;
    std::optional<int> code; // nothing: the run was cancelled, or the service ended
    std::vector<std::string> lines;
};

// The service sees its own program folder and the staging folder, nothing else.
SandboxView service_view(const fs::path& program, const fs::path& stage)
{
    SandboxView view;
    view.program_folder(program).writable(stage);
    return view;
}

// The lines with each staged path read as the path the user knows.
std::vector<std::string> shown_lines(std::vector<std::string> lines, const std::vector<ShownPath>& shown)
{
    for (std::string& line : lines) {
        for (const auto& [staged, users] : shown) {
            if (staged.empty()) continue;
            for (std::size_t at = line.find(staged); at != std::string::npos; at = line.find(staged, at + users.size()))
                line.replace(at, staged.size(), users);
        }
    }
    return lines;
}

} // namespace

// One running service, shared by the runs waiting on it and the thread that reads its
// replies; the last of them to let go of it kills and reaps the service.
struct ProgramService::Session {
    std::string engine; // how its end is named
    fs::path program;
    fs::path stage; // the one folder it sees besides its program folder
    ChildSession child;
    std::mutex writing; // one request line at a time, never two interleaved
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, std::shared_ptr<Reply>> waiting;
    std::uint64_t next_id = 0;
    bool ended = false;
    std::vector<std::string> end_lines; // why it ended: its last words and how
    std::string ended_by_us;            // why this program ended it, when it did

    Session(std::string engine_name, fs::path program_file, fs::path stage_folder, bool early)
        : engine(std::move(engine_name)), program(std::move(program_file)), stage(std::move(stage_folder)),
          child(sandboxed({program, early ? std::vector<std::string>{"--warm-up"} : std::vector<std::string>{}},
                          service_view(program, stage)))
    {
    }

    bool send(const nlohmann::json& message)
    {
        const std::lock_guard lock(writing);
        return child.write_line(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    // Kills the service; the runs still waiting on it are told why.
    void end(std::string why)
    {
        {
            const std::lock_guard lock(mutex);
            if (ended_by_us.empty()) ended_by_us = std::move(why);
        }
        child.kill();
    }

    std::optional<std::string> next_line()
    {
        try {
            return child.read_line();
        } catch (const EngineError&) {
            child.kill(); // its pipes cannot be read: it is treated as ended
            return std::nullopt;
        }
    }

    void read_replies()
    {
        while (const std::optional<std::string> line = next_line()) {
            const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
            if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_number_unsigned()) continue;
            const std::lock_guard lock(mutex);
            const auto found = waiting.find(reply["id"].get<std::uint64_t>());
            if (found == waiting.end()) continue;
            Reply& answer = *found->second;
            if (reply.contains("code") && reply["code"].is_number_integer()) answer.code = reply["code"].get<int>();
            if (reply.contains("lines") && reply["lines"].is_array()) {
                for (const auto& text : reply["lines"]) {
                    if (text.is_string()) answer.lines.push_back(text.get<std::string>());
                }
            }
            answer.done = true;
            waiting.erase(found);
            changed.notify_all();
        }
        const int code = child.wait();
        std::vector<std::string> lines = child.stderr_tail();
        const std::lock_guard lock(mutex);
        if (!ended_by_us.empty()) {
            lines.push_back(ended_by_us);
        } else if (std::string how = signal_end_line(engine, code); !how.empty()) {
            lines.push_back(std::move(how));
        } else {
            lines.push_back(engine + " ended unexpectedly (exit code " + std::to_string(code) + ")");
        }
        ended = true;
        end_lines = lines;
        for (auto& [id, answer] : waiting) {
            answer->lines = lines;
            answer->done = true;
        }
        waiting.clear();
        changed.notify_all();
    }
};

ProgramService::ProgramService(ServiceProgram program) : program_(std::move(program))
{
    if (program_.idle_stop) idle_watch_ = std::jthread([this](std::stop_token stop) { end_when_idle(stop); });
}

ProgramService::~ProgramService()
{
    if (idle_watch_.joinable()) {
        idle_watch_.request_stop();
        idle_watch_.join();
    }
    // The reading thread holds the session until the service's end has been read.
    if (session_) session_->child.kill();
}

// Never destroyed: runs on other threads may still be using them while the program ends.
ProgramService& ProgramService::pandoc()
{
    static ProgramService* const service = new ProgramService(pandoc_service_program);
    return *service;
}

ProgramService& ProgramService::typst()
{
    static ProgramService* const service = new ProgramService(typst_service_program);
    return *service;
}

std::shared_ptr<ProgramService::Session> ProgramService::session_for(const fs::path& program, bool early)
{
    const std::lock_guard lock(mutex_);
    ensure_stage();
    bool current = false;
    if (session_) {
        const std::lock_guard session_lock(session_->mutex);
        current = !session_->ended && session_->program == program && session_->stage == stage_;
    }
    if (!current) {
        if (session_) session_->end(program_.engine + " was restarted because its program folder changed");
        session_ = std::make_shared<Session>(program_.engine, program, stage_, early);
        std::thread([session = session_] { session->read_replies(); }).detach();
    }
    if (early) {
        last_used_ = std::chrono::steady_clock::now();
    } else {
        ++runs_in_use_;
    }
    idle_changed_.notify_all();
    return session_;
}

void ProgramService::run_done()
{
    const std::lock_guard lock(mutex_);
    --runs_in_use_;
    last_used_ = std::chrono::steady_clock::now();
    idle_changed_.notify_all();
}

void ProgramService::end_when_idle(std::stop_token stop)
{
    const auto idle = *program_.idle_stop;
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!session_ || runs_in_use_ > 0) {
            idle_changed_.wait(lock, stop, [this] { return session_ && runs_in_use_ == 0; });
            continue;
        }
        const auto deadline = last_used_ + idle;
        // A run or an early start meanwhile counts the time again.
        const bool used = idle_changed_.wait_until(
            lock, stop, deadline, [&] { return !session_ || runs_in_use_ > 0 || last_used_ + idle != deadline; });
        if (used || stop.stop_requested()) continue;
        // No run holds it, and none can take it before it is gone: runs find their session under this lock.
        session_->end(program_.engine + " was ended after a while without conversions");
        session_.reset();
    }
}

fs::path ProgramService::staging_folder()
{
    const std::lock_guard lock(mutex_);
    ensure_stage();
    return stage_;
}

void ProgramService::ensure_stage()
{
    std::error_code error;
    if (!stage_.empty() && fs::is_directory(stage_, error)) return;
    // Beside LibreOffice's profile, so that nothing of ours stays in the temporary folder.
    const std::optional<fs::path> data = data_home();
    if (!data) {
        stage_work_.emplace();
        stage_ = stage_work_->path();
        return;
    }
    stage_ = *data / "ruvotools" / program_.runs_folder;
    fs::create_directories(stage_, error);
    if (error) throw EngineError::io(error);
    fs::permissions(stage_, fs::perms::owner_all, error);
}

void ProgramService::start_early()
{
    try {
        session_for(find_program(program_.command), true);
    } catch (const EngineError&) {
    }
}

int ProgramService::service_pid()
{
    const std::lock_guard lock(mutex_);
    return session_ ? session_->child.pid() : 0;
}

void ProgramService::run(const std::vector<std::string>& args, std::chrono::seconds limit, std::stop_token stop,
                         const std::vector<ShownPath>& shown)
{
    if (stop.stop_requested()) throw EngineError::cancelled();
    fs::path program;
    try {
        program = find_program(program_.command);
    } catch (const EngineError&) {
        throw EngineError::message(engine_missing_message(program_.engine));
    }
    const std::shared_ptr<Session> session = session_for(program);
    struct InUse {
        ProgramService& service;
        ~InUse() { service.run_done(); }
    } in_use{*this};

    const auto reply = std::make_shared<Reply>();
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(session->mutex);
        id = ++session->next_id;
        if (session->ended) {
            reply->lines = session->end_lines;
            reply->done = true;
        } else {
            session->waiting.emplace(id, reply);
        }
    }
    std::error_code no_folder;
    const nlohmann::json request = {{"id", id}, {"cwd", fs::current_path(no_folder).native()}, {"args", args}};
    // A service that no longer reads is noticed by the reading thread, which answers every run.
    session->send(request);

    const std::stop_callback wake(stop, [&session] {
        const std::lock_guard lock(session->mutex);
        session->changed.notify_all();
    });
    std::unique_lock lock(session->mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    session->changed.wait_until(lock, deadline, [&] { return reply->done || stop.stop_requested(); });

    if (!reply->done) {
        // The run is ended in the service before this returns, so the converter writes nothing more.
        lock.unlock();
        session->send({{"cancel", id}});
        lock.lock();
        if (!session->changed.wait_for(lock, cancel_grace, [&] { return reply->done; })) {
            lock.unlock();
            session->end(program_.engine + " was restarted because a stopped conversion did not end");
            lock.lock();
            session->changed.wait(lock, [&] { return reply->done; });
        }
        if (stop.stop_requested()) throw EngineError::cancelled();
        throw EngineError::message(time_limit_message(program_.display_name, limit));
    }
    if (reply->code == 0) return;
    if (stop.stop_requested()) throw EngineError::cancelled();
    std::vector<std::string> lines = shown_lines(reply->lines, shown);
    // A converter process of the service that a signal ended is reported by its code alone.
    if (reply->code) {
        if (std::string how = signal_end_line(program_.engine, *reply->code); !how.empty()) lines.push_back(how);
    }
    throw program_failure(program_.display_name, lines);
}

StagedRun::StagedRun(ProgramService& service)
{
    std::string pattern = (service.staging_folder() / "run-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) throw EngineError::io(errno);
    folder_ = pattern;
}

StagedRun::~StagedRun()
{
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string signal_end_line(std::string_view program, int exit_code)
{
    if (exit_code <= 128 || exit_code >= 128 + 65) return {};
    const std::string name(program);
    switch (exit_code - 128) {
    case SIGKILL:
        // Nothing of ours kills a run this way without saying so; the system does when memory runs out.
        return name + " was stopped from outside this program, most often by the system because the computer ran "
                      "out of memory";
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        return name + " crashed";
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
    case SIGQUIT:
        return name + " was told to stop by another program";
    default:
        return name + " ended unexpectedly";
    }
}

} // namespace ruvo
