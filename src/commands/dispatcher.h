#pragma once
// The one dispatcher of the program's own commands. The shell (or the test harness)
// hands it a command name, the JSON object of arguments and a function that carries
// the one reply back; it answers inline commands before it returns and task
// commands later, from a worker thread.
//
// It runs the rows of the table it is given (the program's is app/program_commands.h),
// and one of its own: stop_waiting, with which the page says it no longer waits for
// the task command it called with that request id (commands/waited_calls.h).
// A row's handler can be replaced, as the tests do to stand in for a command:
//
//     dispatcher.set_handler("probe_media", [](CommandCall& call) {
//         return media_info_json(probe_media(call.args.path("path")));
//     });

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "commands/program_state.h"
#include "commands/waited_calls.h"
#include "runtime/runtime.h"
#include "state/app_state.h"

namespace ruvo
{

struct Reply {
    bool ok = false;
    // Compact JSON text: the result, or on failure a JSON string with the error text.
    std::string json;
    // What waits for this reply to reach the client (the events of the jobs it names).
    // It goes with the last copy of the reply: a transport keeps the reply until it
    // has sent it, and lets go of it then.
    std::shared_ptr<const void> until_sent = nullptr;

    // Fails instead with "path contains invalid UTF-8 characters" when the result
    // holds text that is not UTF-8 (a path that cannot be written as JSON).
    static Reply success(const nlohmann::ordered_json& result);
    static Reply failure(std::string_view text);
    // The error text of a failure (the JSON string read back).
    std::string error_text() const;
};
using ReplyFn = std::function<void(Reply)>;

class Dispatcher
{
  public:
    // A state without screen engines: the capture and recorder commands answer that
    // they are not available.
    Dispatcher(std::shared_ptr<AppState> app, CommandTable table, Runtime& runtime = ruvo::runtime());
    // The program's state: its commands are handed its screen engines too.
    Dispatcher(std::shared_ptr<ProgramState> program, CommandTable table, Runtime& runtime = ruvo::runtime());

    // False when no command has that exact name: the caller then answers
    // not_found_text(name) itself. True when the call was taken: `reply` is called
    // exactly once, before invoke returns for an inline command, later for a task.
    bool invoke(std::string_view name, nlohmann::json args, ReplyFn reply);

    // Replaces the body of one command, keeping where it runs. Throws
    // std::out_of_range for a name that is not in the table.
    void set_handler(std::string_view name, CommandHandler handler);
    // Adds a command after the table (the test harness's stand-ins).
    void add(Command command);
    const Command* find(std::string_view name) const;
    std::vector<std::string> names() const;

    AppState& app() { return *app_; }
    ScreenEngines* screen() { return screen_; }

  private:
    std::shared_ptr<AppState> app_;
    // Part of app_ when it is the program's state, otherwise none.
    ScreenEngines* screen_ = nullptr;
    Runtime& runtime_;
    std::map<std::string, Command, std::less<>> commands_;
    std::shared_ptr<WaitedCalls> waited_ = WaitedCalls::make();
};

// "Command {name} not found": the shell's answer for a name the dispatcher did not take.
std::string not_found_text(std::string_view name);

} // namespace ruvo
