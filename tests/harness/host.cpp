/*
 * Runs the program's commands without a window. request parses a line and hands it to call, call
 * passes the command to the dispatcher, and the answer comes back through the reply callback as
 * one JSON line. Events take a separate path, from the app state through Sink to the function
 * given to the constructor. unanswered_, guarded by mutex_, counts the commands still waiting for
 * a reply, and drain waits on it together with the job queue.
 */
#include "harness/host.h"

#include <chrono>
#include <thread>

#include "app/program_commands.h"
#include "app/setup.h"
#include "core/error.h"
#include "core/outside_json.h"
#include "engines/programs/office_worker_pool.h"

namespace ruvo::harness
{
namespace
{

// Both id and reply.json are spliced in as JSON text, so reply.json must already be serialised.
// With id 7 and a successful null the line is {"id":7,"ok":true,"result":null}.
std::string reply_line(const nlohmann::json& id, const Reply& reply)
{
    return "{\"id\":" + id.dump() + (reply.ok ? ",\"ok\":true,\"result\":" : ",\"ok\":false,\"error\":") + reply.json +
           "}";
}

enum class Wake { Slept, Stopped, Ended };

// Sleeps in short steps, so that a stop or an ending the test sends ends it at once.
Wake sleep_unless_woken(std::chrono::milliseconds total, const std::stop_token& stop,
                        const std::function<bool()>& ended)
{
    const auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
        if (stop.stop_requested()) return Wake::Stopped;
        // ended may consume what it finds, so a true answer has to be acted on at once and not
        // asked for again.
        if (ended()) return Wake::Ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return stop.stop_requested() ? Wake::Stopped : Wake::Slept;
}

struct StandInOptions {
    std::int64_t ms = 0;
    std::string fail;
    bool combine = false;
};

StandInOptions parse_stand_in(const nlohmann::json& options)
{
    if (!options.is_object()) throw EngineError::invalid_options("options must be an object");
    StandInOptions out;
    out.ms = options.value("ms", std::int64_t{0});
    if (out.ms < 0 || out.ms > 600000) throw EngineError::invalid_options("ms must be 0-600000");
    out.fail = options.value("fail", std::string());
    out.combine = options.value("combine", false);
    return out;
}

} // namespace

class Host::Sink final : public EventSink
{
  public:
    explicit Sink(LineFn out) : out_(std::move(out)) {}
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        out_(nlohmann::ordered_json{{"event", event}, {"payload", payload}}.dump());
    }
    void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override
    {
        out_(nlohmann::ordered_json{{"event", event}, {"target", label}, {"payload", payload}}.dump());
    }

  private:
    LineFn out_;
};

bool StandInEndings::end(const std::string& id, JobOutputs outputs)
{
    std::lock_guard lock(mutex_);
    return ended_.emplace(id, std::move(outputs)).second;
}

std::optional<JobOutputs> StandInEndings::take(const std::string& id)
{
    std::lock_guard lock(mutex_);
    auto found = ended_.find(id);
    if (found == ended_.end()) return std::nullopt;
    auto outputs = std::move(found->second);
    ended_.erase(found);
    return outputs;
}

JobEngine stand_in_engine(std::shared_ptr<StandInEndings> endings)
{
    return job_engine<StandInOptions>(
        parse_stand_in,
        [](const StandInOptions& options) {
            return JobPlan{options.combine, {}};
        },
        [endings](const StandInOptions& options, JobContext& job) -> JobOutputs {
            job.progress(0.5);
            std::optional<JobOutputs> outputs;
            // Moves the outputs out of the shared endings into the local, which is why the Ended
            // case can dereference it unchecked.
            const auto ended = [&] { return (outputs = endings->take(job.job.id)).has_value(); };
            switch (sleep_unless_woken(std::chrono::milliseconds(options.ms), job.stop, ended)) {
            case Wake::Stopped:
                throw EngineError::cancelled();
            case Wake::Ended:
                return std::move(*outputs);
            case Wake::Slept:
                break;
            }
            if (!options.fail.empty()) throw EngineError::message(options.fail);
            job.progress(1.0);
            return {};
        });
}

Host::Host(LineFn events, const StandIns& stand_ins)
    : sink_(std::make_shared<Sink>(std::move(events))), stand_in_endings_(std::make_shared<StandInEndings>())
{
    app_ = make_app_state(sink_);
    dispatcher_ = std::make_unique<Dispatcher>(app_, program_commands());
    if (stand_ins.sleep_command) {
        dispatcher_->add({"harness_sleep", Runs::Task, [](CommandCall& call) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(call.args.integer("ms")));
                              return nlohmann::ordered_json(nullptr);
                          }});
    }
    if (stand_ins.engine_kind) app_->jobs->set_engine(*stand_ins.engine_kind, stand_in_engine(stand_in_endings_));
}

Host::~Host()
{
    // The callbacks given to the dispatcher hold this and lock mutex_, so they must all have run
    // before the members go.
    drain();
    // As the program quits: a stopped job's runner may still be cleaning up after
    // its job has ended, and gets the same time to finish as in the program.
    shut_down_app(*app_, app_.get());
    stop_office_workers();
}

void Host::request(const std::string& line, const LineFn& reply)
{
    nlohmann::json request;
    try {
        request = parse_outside_json(line);
    } catch (const EngineError& error) {
        reply(reply_line(nullptr, Reply::failure(error.what())));
        return;
    }
    // A line refused here is answered with a null id, even when it carried one. contains comes
    // before the lookup, since indexing would insert a missing key.
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        reply(reply_line(nullptr, Reply::failure("bad request: expected {\"id\":..,\"cmd\":\"name\",\"args\":{..}}")));
        return;
    }
    const nlohmann::json id = request.value("id", nlohmann::json());
    // The answer may come from a worker after request has returned, so id and reply are captured
    // by copy.
    call(request["cmd"].get<std::string>(), request.value("args", nlohmann::json::object()),
         [id, reply](const Reply& answer) { reply(reply_line(id, answer)); });
}

void Host::call(const std::string& name, nlohmann::json args, const ReplyFn& reply)
{
    {
        // Counted before invoke, because the reply may arrive before invoke returns, and
        // decrementing a count of 0 would wrap around.
        std::lock_guard lock(mutex_);
        ++unanswered_;
    }
    const bool taken = dispatcher_->invoke(name, std::move(args), [this, reply](Reply answer) {
        // Handed on, not copied: whatever waits for the reply to be out goes when
        // the transport is done with it.
        reply(std::move(answer));
        // Counted off only after the reply has been handed on, so drain cannot return ahead of it.
        answered();
    });
    if (!taken) {
        // What the shell answers for a name the dispatcher does not know.
        reply(Reply::failure(not_found_text(name)));
        answered();
    }
}

void Host::answered()
{
    // Notifying under the lock keeps the destructor's drain from returning, and all_answered_ from
    // being destroyed, while notify_all still runs.
    std::lock_guard lock(mutex_);
    if (--unanswered_ == 0) all_answered_.notify_all();
}

void Host::drain()
{
    // A command can queue jobs, so the jobs are awaited second. Commands may arrive during that
    // wait, which holds no lock, so the count is checked again and another round starts if it is
    // not 0.
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            all_answered_.wait(lock, [&] { return unanswered_ == 0; });
        }
        app_->jobs->wait_until_idle();
        std::lock_guard lock(mutex_);
        if (unanswered_ == 0) return;
    }
}

} // namespace ruvo::harness
