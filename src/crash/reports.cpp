/*
 * Sends error messages and stored crash files as JSON over HTTPS. Both kinds go through
 * send_report, which turns HTTP failures into EngineError. The flush takes a limited batch of
 * crash files, oldest first, and relies on that error type to stop at the first failure and keep
 * the unsent files.
 */
#include "crash/reports.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "crash/crash_files.h"
#include "crash/scrub.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kFilesPerFlush = 10;
constexpr auto kReportTimeout = std::chrono::seconds(10);

std::vector<std::filesystem::path> crash_files(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A folder that does not exist yet counts as having no crash files.
    if (error) return files;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        // path::extension() gives ".txt" neither for ".txt" itself nor for "X.TXT".
        const std::filesystem::path& path = it->path();
        if (path.extension() == ".txt" && it->is_regular_file(error)) files.push_back(path);
    }
    // Crash file names start with the zero-padded UTC time, so path order is oldest first.
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that cannot be opened leaves the stream failed and reads as empty text.
    return in ? valid_utf8(bytes.str()) : std::string();
}

} // namespace

ReportEndpoint default_report_endpoint()
{
    return {"https://reports.ruvotools.com", {}};
}

void send_report(const ReportEndpoint& endpoint, std::string_view kind, std::string_view text, std::stop_token stop)
{
    if (!endpoint.base_url.starts_with("https://")) {
        throw EngineError::message("the report address must start with https://");
    }
    std::string url = endpoint.base_url;
    while (url.ends_with('/'))
        url.pop_back();
    url += "/api/crash";
    // The message is made valid UTF-8 because dump() throws on invalid bytes.
    const nlohmann::ordered_json body = {
        {"app", "docs"}, {"kind", kind}, {"message", valid_utf8(text)}, {"os", "linux"}, {"version", "1.0.0"}};
    try {
        http::post_json(url, body.dump(), kReportTimeout, stop, endpoint.trust);
    } catch (const http::HttpError& failure) {
        // flush_crash_reports catches only EngineError, so an HttpError let through here would
        // escape it.
        throw EngineError::message(failure.what());
    }
}

void send_error_report(const ReportEndpoint& endpoint, std::string_view message, std::stop_token stop)
{
    const auto user = report_user_name();
    send_report(endpoint, "error", scrub_report(message, user ? std::optional<std::string_view>(*user) : std::nullopt),
                stop);
}

unsigned flush_crash_reports(const std::optional<std::filesystem::path>& folder, bool send,
                             const ReportEndpoint& endpoint, std::stop_token stop)
{
    if (!folder) return 0;
    std::vector<std::filesystem::path> files = crash_files(*folder);
    // Files beyond the first ten stay on disk for a later call.
    if (files.size() > kFilesPerFlush) files.resize(kFilesPerFlush);
    unsigned sent = 0;
    for (const auto& file : files) {
        // Without `send` the batch is deleted unsent and the result is 0.
        if (send) {
            try {
                send_report(endpoint, "crash", readable_frame_names(read_text(file)), stop);
            } catch (const EngineError&) {
                // The rest waits for the next start.
                return sent;
            }
            ++sent;
        }
        std::error_code ignored;
        // Reached only after a successful send or when not sending. A file that cannot be removed
        // is met again by the next flush.
        std::filesystem::remove(file, ignored);
    }
    return sent;
}

} // namespace ruvo
