/*
 * Builds table rows from a name and a handler, fixing whether the command runs inline or as a
 * task.
 */
#include "commands/command_table.h"

namespace ruvo
{

void CommandTable::add_inline(std::string name, CommandHandler handler)
{
    add({std::move(name), Runs::Inline, std::move(handler)});
}

void CommandTable::add_task(std::string name, CommandHandler handler)
{
    add({std::move(name), Runs::Task, std::move(handler)});
}

} // namespace ruvo
