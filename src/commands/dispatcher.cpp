#include "commands/dispatcher.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace ruvo
{
namespace
{

// Exactly one reply per call, on every path: a reply that was never sent (a task
// that the runtime dropped) is sent as a failure when the last copy goes.
class ReplyOnce
{
  public:
    explicit ReplyOnce(ReplyFn reply) : reply_(std::move(reply)) {}
    ~ReplyOnce()
    {
        if (reply_) send(Reply::failure("the command ended without an answer"));
    }
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;

    void send(Reply reply)
    {
        ReplyFn once;
        {
            std::lock_guard lock(mutex_);
            once = std::exchange(reply_, nullptr);
        }
        if (!once) return;
        try {
            once(std::move(reply));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "could not deliver a reply: %s\n", error.what());
        }
    }

  private:
    std::mutex mutex_;
    ReplyFn reply_;
};

Reply run_handler(const Command& command, AppState& app, ScreenEngines* screen, const nlohmann::json& payload,
                  std::stop_token stop = {})
{
    try {
        const Args args(command.name, payload);
        CommandCall call{app, screen, args, std::move(stop)};
        Reply reply = Reply::success(command.handler(call));
        reply.until_sent = std::move(call.until_replied);
        return reply;
    } catch (const std::exception& error) { // EngineError too: its display text
        return Reply::failure(error.what());
    } catch (...) {
        return Reply::failure("the command failed");
    }
}

} // namespace

Reply Reply::success(const nlohmann::ordered_json& result)
{
    try {
        return Reply{true, result.dump()};
    } catch (const nlohmann::json::type_error&) {
        // The writer refuses text that is not UTF-8; only paths can carry such text.
        return failure("path contains invalid UTF-8 characters");
    }
}

Reply Reply::failure(std::string_view text)
{
    return Reply{false,
                 nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string Reply::error_text() const
{
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : json;
}

std::string not_found_text(std::string_view name)
{
    return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(std::shared_ptr<AppState> app, CommandTable table, Runtime& runtime)
    : app_(std::move(app)), runtime_(runtime)
{
    for (auto& command : std::move(table).take())
        add(std::move(command));
    add({"stop_waiting", Runs::Inline, [waited = waited_](CommandCall& call) {
             waited->stop(call.args.string("request"));
             return nlohmann::ordered_json(nullptr);
         }});
}

Dispatcher::Dispatcher(std::shared_ptr<ProgramState> program, CommandTable table, Runtime& runtime)
    : Dispatcher(std::shared_ptr<AppState>(program), std::move(table), runtime)
{
    screen_ = program.get();
}

void Dispatcher::add(Command command)
{
    auto name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
}

void Dispatcher::set_handler(std::string_view name, CommandHandler handler)
{
    const auto found = commands_.find(name);
    if (found == commands_.end()) throw std::out_of_range("no command named " + std::string(name));
    found->second.handler = std::move(handler);
}

const Command* Dispatcher::find(std::string_view name) const
{
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> Dispatcher::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, command] : commands_)
        out.push_back(name);
    return out;
}

bool Dispatcher::invoke(std::string_view name, nlohmann::json args, ReplyFn reply)
{
    const Command* command = find(name);
    if (command == nullptr) return false;
    auto once = std::make_shared<ReplyOnce>(std::move(reply));
    if (command->runs == Runs::Inline) {
        once->send(run_handler(*command, *app_, screen_, args));
        return true;
    }
    // The task holds its own copies: the table entry may be replaced meanwhile.
    // screen_ is part of the state that `app` keeps alive. A call the page gave a request
    // id is registered here, in the order the calls came, so that a stop_waiting that
    // follows it reaches it even before its task runs.
    std::shared_ptr<WaitedCalls::Call> waited = waited_->begin(args);
    runtime_.spawn([command = *command, app = app_, screen = screen_, args = std::move(args), once, waited] {
        once->send(run_handler(command, *app, screen, args, waited ? waited->token() : std::stop_token{}));
    });
    return true;
}

} // namespace ruvo
