#pragma once
// Sending crash files and interface errors to the maker's report service, and
// clearing the crash files at start.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace ruvo
{

struct ReportEndpoint {
    // The service's HTTPS base address; reports go to "{base}/api/crash".
    std::string base_url;
    http::TlsTrust trust;
};

// The program's own report service.
ReportEndpoint default_report_endpoint();

// POSTs {"app","kind","message","os","version"} with a 10-second time-out. Throws
// EngineError::message with the client's description of a failure.
void send_report(const ReportEndpoint& endpoint, std::string_view kind, std::string_view text,
                 std::stop_token stop = {});

// The interface's own error: scrubbed, then sent with kind "error".
void send_error_report(const ReportEndpoint& endpoint, std::string_view message, std::stop_token stop = {});

// Handles at most 10 crash files of the folder, oldest first: with `send` each is
// sent and then deleted, stopping at the first failed send (that file and the later
// ones stay); without it they are deleted unsent. Answers the number sent; never fails.
unsigned flush_crash_reports(const std::optional<std::filesystem::path>& folder, bool send,
                             const ReportEndpoint& endpoint, std::stop_token stop = {});

} // namespace ruvo
