/*
 * Runs FFmpeg's measuring pass, finds the JSON report among the last error lines and turns its
 * numbers into filter options. measure_loudness hands the child's stderr tail to
 * parse_loudness_report, which cuts out the last object and has measure_of check it;
 * loudness_filter takes the result afterwards. The numbers stay strings all the way, so they reach
 * the filter exactly as printed. A failed run or an unusable report gives nothing, which selects
 * the filter without measured values.
 */
#include "engines/video/loudness.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Enough of FFmpeg's last error lines to hold the report, which it prints at the end.
constexpr std::size_t kReportLinesKept = 64;

bool finite_number(const nlohmann::json& value)
{
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    try {
        std::size_t used = 0;
        const double number = std::stod(text, &used);
        // The whole text must be a number: "-23.5 dB" stops after 5 characters and is refused,
        // while "-inf" converts but is not finite.
        return used == text.size() && std::isfinite(number);
    } catch (const std::exception&) {
        // std::stod throws on text without a number and on one out of range, such as "1e999".
        return false;
    }
}

std::optional<LoudnessMeasure> measure_of(const nlohmann::json& report)
{
    // Text that failed to parse arrives as a discarded value, which is no object, and ends here.
    if (!report.is_object()) return std::nullopt;
    for (const char* field : {"input_i", "input_tp", "input_lra", "input_thresh", "target_offset"})
        if (!report.contains(field) || !finite_number(report[field])) return std::nullopt;
    // These conversions throw on anything but a JSON string, which finite_number has ruled out.
    return LoudnessMeasure{report["input_i"], report["input_tp"], report["input_lra"], report["input_thresh"],
                           report["target_offset"]};
}

} // namespace

std::optional<LoudnessMeasure> parse_loudness_report(const std::vector<std::string>& lines)
{
    // The report is the lines from a lone "{" to a lone "}"; the last one counts.
    const auto lone = [&lines](std::size_t i, std::string_view brace) { return trim_space(lines[i]) == brace; };
    // The test comes before the decrement, so the unsigned index stops at 0 and an empty list is
    // never indexed.
    for (std::size_t end = lines.size(); end-- > 0;) {
        if (!lone(end, "}")) continue;
        for (std::size_t start = end + 1; start-- > 0;) {
            if (!lone(start, "{")) continue;
            std::string text;
            for (std::size_t i = start; i <= end; ++i)
                text += lines[i] + "\n";
            // Parsing reports errors by its result instead of throwing. An unusable last object is
            // final: earlier ones are not tried.
            return measure_of(nlohmann::json::parse(text, nullptr, false));
        }
        // No line up to this one opens an object, so an earlier "}" could have no partner either.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string loudness_filter(const std::optional<LoudnessMeasure>& measured)
{
    if (!measured) return std::string(kLoudnessFilter);
    return std::string(kLoudnessFilter) + ":measured_I=" + measured->input_i + ":measured_TP=" + measured->input_tp +
           ":measured_LRA=" + measured->input_lra + ":measured_thresh=" + measured->input_thresh +
           ":offset=" + measured->target_offset + ":linear=true";
}

std::optional<LoudnessMeasure> measure_loudness(const FfmpegArgs& args, std::stop_token stop)
{
    ChildRunOptions options;
    options.stop = std::move(stop);
    options.stderr_lines_kept = kReportLinesKept;
    const ChildResult result = run_child(program_command("ffmpeg", args), options);
    // Tested before the exit code, or a stopped run would pass for a missing measurement.
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    if (result.end != ChildEnd::Exited || result.exit_code != 0) return std::nullopt;
    return parse_loudness_report(result.stderr_tail);
}

} // namespace ruvo
