#pragma once
// Commands whose work is done by an engine: the model store, crash reports,
// LibreOffice detection and PDF page thumbnails.

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"

namespace ruvo
{

nlohmann::ordered_json model_status_command(CommandCall& call);
nlohmann::ordered_json download_model_command(CommandCall& call);
nlohmann::ordered_json remove_model_command(CommandCall& call);
nlohmann::ordered_json cancel_model_download_command(CommandCall& call);

nlohmann::ordered_json flush_crash_reports_command(CommandCall& call);
nlohmann::ordered_json send_error_report_command(CommandCall& call);

nlohmann::ordered_json detect_libreoffice_command(CommandCall& call);
nlohmann::ordered_json pdf_thumbnails_command(CommandCall& call);

} // namespace ruvo
