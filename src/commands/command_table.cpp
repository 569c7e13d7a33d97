#include "commands/command_table.h"

#include "core/error.h"

namespace ruvo
{

CommandHandler not_available(std::string name)
{
    return [name](CommandCall&) -> nlohmann::ordered_json {
        throw EngineError::message(name + " is not available in this build yet");
    };
}

void CommandTable::add_inline(std::string name, CommandHandler handler)
{
    add({std::move(name), Runs::Inline, std::move(handler)});
}

void CommandTable::add_task(std::string name, CommandHandler handler)
{
    add({std::move(name), Runs::Task, std::move(handler)});
}

void CommandTable::add_not_available(std::string name, Runs runs)
{
    CommandHandler handler = not_available(name);
    add({std::move(name), runs, std::move(handler)});
}

} // namespace ruvo
