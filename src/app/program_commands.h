#pragma once
// The program's commands: the rows every area of the program adds, in one table for
// the dispatcher. A new area is one more line of command_areas().

#include <span>
#include <string_view>

#include "commands/command_table.h"

namespace ruvo
{

struct CommandArea {
    std::string_view name;
    void (*add)(CommandTable&);
};

// Every area of the program's commands, each adding its own rows.
std::span<const CommandArea> command_areas();

// The rows of every area, for the dispatcher.
CommandTable program_commands();

} // namespace ruvo
