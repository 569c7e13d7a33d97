/*
 * Sends crash and error reports to the default endpoint, both as tasks so the caller's thread is
 * not held up meanwhile.
 */
#include "commands/command_areas.h"
#include "crash/crash_files.h"
#include "crash/reports.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json flush_crash_reports_command(CommandCall& call)
{
    // Read before the crash folder is touched, so a missing or non-boolean value ends the call
    // first.
    const bool send = call.args.boolean("send");
    return flush_crash_reports(crash_dir(), send, default_report_endpoint());
}

nlohmann::ordered_json send_error_report_command(CommandCall& call)
{
    send_error_report(default_report_endpoint(), call.args.string("message"));
    return nullptr;
}

} // namespace

void add_crash_report_commands(CommandTable& table)
{
    table.add_task("flush_crash_reports", flush_crash_reports_command);
    table.add_task("send_error_report", send_error_report_command);
}

} // namespace ruvo
