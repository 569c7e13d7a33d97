#include "commands/command_areas.h"

namespace ruvo
{

void add_capture_commands(CommandTable& table)
{
    table.add_not_available("capture_settings", Runs::Inline);
    table.add_not_available("set_capture_settings", Runs::Inline);
    table.add_not_available("capture_shortcuts", Runs::Inline);
    table.add_not_available("capture_start", Runs::Task);
    table.add_not_available("capture_info", Runs::Inline);
    table.add_not_available("capture_finish", Runs::Task);
    table.add_not_available("capture_cancel", Runs::Inline);
    table.add_not_available("preview_info", Runs::Inline);
    table.add_not_available("preview_action", Runs::Inline);
    table.add_not_available("save_annotated", Runs::Inline);
    table.add_not_available("image_data_url", Runs::Inline);
}

} // namespace ruvo
