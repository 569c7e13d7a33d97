/*
 * Builds the dispatcher's table by handing one CommandTable, empty at first, to each listed area's
 * add function in turn, so rows are added in list order.
 */
#include "app/program_commands.h"

#include <array>

#include "commands/command_areas.h"

namespace ruvo
{

std::span<const CommandArea> command_areas()
{
    // Static because the returned span only points at the array: a plain local would leave it
    // dangling.
    static constexpr std::array areas{
        CommandArea{"jobs", add_jobs_commands},          CommandArea{"files", add_files_commands},
        CommandArea{"preferences", add_prefs_commands},  CommandArea{"system", add_system_commands},
        CommandArea{"models", add_model_commands},       CommandArea{"crash reports", add_crash_report_commands},
        CommandArea{"documents", add_document_commands}, CommandArea{"pdf", add_pdf_commands},
        CommandArea{"video", add_video_commands},        CommandArea{"capture", add_capture_commands},
        CommandArea{"recorder", add_recorder_commands},
    };
    return areas;
}

CommandTable program_commands()
{
    CommandTable table;
    for (const CommandArea& area : command_areas())
        area.add(table);
    return table;
}

} // namespace ruvo
