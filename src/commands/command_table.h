#pragma once
// The program's commands as rows of a table: a name, where it runs and its body.
// Each area of the program adds its own rows (commands/command_areas.h); the
// dispatcher runs the rows of the table it is given.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "state/app_state.h"

namespace ruvo
{

struct ScreenEngines;

struct CommandCall {
    AppState& app;
    // The engines that work on the screen, where the program has them; none in a
    // state without windows (a test's own).
    ScreenEngines* screen;
    const Args& args;
    // Requested when the page no longer waits for the answer (stop_waiting with the
    // call's request id); never for a call made without one.
    std::stop_token stop = {};
    // What must wait until the reply has reached the client, kept with the reply and
    // let go with it: enqueue_jobs puts the hold on its jobs' events here.
    std::shared_ptr<const void> until_replied = nullptr;
};
// Reads its arguments through call.args (the first bad one ends the call), does its
// work and answers the result. A failure is thrown: EngineError (its display text is
// the answer), ArgError, or any std::exception (its what() is the answer).
using CommandHandler = std::function<nlohmann::ordered_json(CommandCall&)>;

// Inline commands are answered on the caller's thread before the call returns, so
// they must be quick; task commands run on a worker thread and answer when done.
enum class Runs { Inline, Task };

struct Command {
    std::string name;
    Runs runs = Runs::Inline;
    CommandHandler handler;
};

class CommandTable
{
  public:
    void add(Command command) { commands_.push_back(std::move(command)); }
    void add_inline(std::string name, CommandHandler handler);
    void add_task(std::string name, CommandHandler handler);

    std::size_t size() const { return commands_.size(); }
    std::vector<Command>::const_iterator begin() const { return commands_.begin(); }
    std::vector<Command>::const_iterator end() const { return commands_.end(); }
    // The rows, for the dispatcher that takes them over.
    std::vector<Command> take() && { return std::move(commands_); }

  private:
    std::vector<Command> commands_;
};

} // namespace ruvo
