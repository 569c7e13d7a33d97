#pragma once
// The headless harness's core: the real managed states, dispatcher, queue and
// engines with no window. A transport feeds it requests and carries its lines out:
// the stdio transport reads JSON lines from standard input; the loopback server
// (server.h) hands each HTTP request's reply to its response and the events to streams.
//
// Request:  {"id": any, "cmd": "name", "args": {...}}
// Reply:    {"id": same, "ok": true, "result": value} | {"id": same, "ok": false, "error": "text"}
// Event:    {"event": "job://status", "payload": {...}}  (+ "target": label when sent to one window)

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/dispatcher.h"
#include "core/events.h"
#include "jobs/engine.h"

namespace ruvo::harness
{

using LineFn = std::function<void(const std::string& line)>;

// Ends stand-in jobs when a test says so, the way a real engine ends its job: the job
// answers its outputs and the queue records and announces the end, so the job list and
// the events agree.
class StandInEndings
{
  public:
    // Ends the running stand-in job `id` with `outputs`; false when it was told already.
    bool end(const std::string& id, JobOutputs outputs);
    // The outputs the job `id` was told to end with, once.
    std::optional<JobOutputs> take(const std::string& id);

  private:
    std::mutex mutex_;
    std::map<std::string, JobOutputs> ended_;
};

struct StandIns {
    // Adds the task command "harness_sleep" {"ms": n}, which answers null after n ms.
    bool sleep_command = false;
    // Binds the stand-in job engine to this kind, in place of its real engine.
    std::optional<JobKind> engine_kind;
};

class Host
{
  public:
    Host(LineFn events, const StandIns& stand_ins);
    ~Host();

    // Takes one request line; its reply line goes to `reply`, now or from a worker.
    void request(const std::string& line, const LineFn& reply);
    // Runs one command; its reply goes to `reply`, now or from a worker. A name the
    // dispatcher does not know is answered as the shell answers it.
    void call(const std::string& name, nlohmann::json args, const ReplyFn& reply);
    // Waits until every request has been answered and every job has ended.
    void drain();
    // For test hooks that act as the native side would (a pending intent, an event).
    AppState& app() { return *app_; }
    StandInEndings& stand_in_endings() { return *stand_in_endings_; }

  private:
    class Sink;
    void answered();

    std::shared_ptr<Sink> sink_;
    std::shared_ptr<ProgramState> app_;
    std::shared_ptr<StandInEndings> stand_in_endings_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::mutex mutex_;
    std::condition_variable all_answered_;
    std::size_t unanswered_ = 0;
};

// The stand-in engine: options {"ms": 0..600000, "fail": text, "combine": bool};
// sleeps (waking on a stop, or on an ending told through `endings`, when it answers the
// outputs told), reports progress, then fails with `fail` or writes nothing.
JobEngine stand_in_engine(std::shared_ptr<StandInEndings> endings);

} // namespace ruvo::harness
