#include "commands/command_areas.h"

namespace ruvo
{

void add_recorder_commands(CommandTable& table)
{
    table.add_not_available("recorder_sources", Runs::Task);
    table.add_not_available("recorder_start", Runs::Task);
    table.add_not_available("recorder_pause", Runs::Task);
    table.add_not_available("recorder_resume", Runs::Task);
    table.add_not_available("recorder_stop", Runs::Task);
    table.add_not_available("recorder_timeline", Runs::Task);
}

} // namespace ruvo
