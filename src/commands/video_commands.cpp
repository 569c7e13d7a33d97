#include "commands/command_areas.h"

namespace ruvo
{

void add_video_commands(CommandTable& table)
{
    table.add_not_available("probe_media", Runs::Task);
    table.add_not_available("estimate_compress", Runs::Task);
}

} // namespace ruvo
