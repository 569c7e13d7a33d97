/*
 * Translates jobs, their kinds and their statuses to and from the forms used outside the program:
 * names, JSON and job ids. job_json builds the listed form of a job from the smaller converters,
 * passing its options through shown_options and its status through status_json. The lookups by
 * position rely on the order of the job_kinds table and of the JobStatus variant, so a change to
 * either order must be matched here.
 */
#include "jobs/job.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{

namespace
{
// Compares each row's kind with its index while compiling, so swapping two rows stops the build
// instead of giving jobs the wrong names.
constexpr bool rows_in_enum_order()
{
    for (std::size_t i = 0; i < job_kinds.size(); ++i) {
        if (static_cast<std::size_t>(job_kinds[i].kind) != i) return false;
    }
    return true;
}
static_assert(rows_in_enum_order(), "a kind's row is found by its value");

// Joins several lambdas into one visitor for std::visit. Since status_json has one lambda per
// status, a new status without its own fails to compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Accepts 36 characters with hyphens at 8, 13, 18 and 23 and hex digits elsewhere. The version
// digit is not checked.
std::optional<std::string> hyphenated(std::string_view text)
{
    if (text.size() != 36) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : hex_digit_value(text[i]) < 0) return std::nullopt;
        out += ascii_lower(text[i]);
    }
    return out;
}
} // namespace

std::string_view job_kind_name(JobKind kind)
{
    return job_kinds.at(static_cast<std::size_t>(kind)).name;
}

std::optional<JobKind> job_kind_from_name(std::string_view name)
{
    for (const JobKindRow& row : job_kinds) {
        if (row.name == name) return row.kind;
    }
    return std::nullopt;
}

bool is_final(const JobStatus& status)
{
    return std::holds_alternative<job_status::Done>(status) || std::holds_alternative<job_status::Failed>(status) ||
           std::holds_alternative<job_status::Cancelled>(status);
}

std::string_view status_state(const JobStatus& status)
{
    // Indexed by the variant's position, so these names must stay in the order of JobStatus's
    // alternatives.
    static constexpr std::array<std::string_view, 5> states{"queued", "running", "done", "failed", "cancelled"};
    return states.at(status.index());
}

nlohmann::ordered_json float_json(float value)
{
    if (!std::isfinite(value)) return nullptr;
    // The shortest text of the float, read back as the double it names, is written
    // by the JSON writer with the same digits (and "1.0" for whole numbers).
    std::array<char, 32> text{};
    // One byte is held back for the terminating zero that strtod needs, as to_chars writes none.
    const auto written = std::to_chars(text.data(), text.data() + text.size() - 1, value);
    *written.ptr = '\0';
    return std::strtod(text.data(), nullptr);
}

nlohmann::ordered_json status_json(const JobStatus& status)
{
    nlohmann::ordered_json out;
    out["state"] = status_state(status);
    std::visit(Overloaded{
                   [](const job_status::Queued&) {},
                   [&](const job_status::Running& running) { out["progress"] = float_json(running.progress); },
                   [&](const job_status::Done& done) { out["outputs"] = done.outputs; },
                   [&](const job_status::Failed& failed) { out["error"] = failed.error; },
                   [](const job_status::Cancelled&) {},
               },
               status);
    return out;
}

nlohmann::json shown_options(const nlohmann::json& options, const std::vector<std::string>& secret_options)
{
    // A secret (a PDF password) stays with the job that runs with it; whatever lists
    // the job (another window, a crash report made from it) never sees it.
    if (!options.is_object()) return options;
    // Works on a copy, so the job keeps its secrets. Only top-level keys are removed, and a key
    // that is absent changes nothing.
    nlohmann::json shown = options;
    for (const auto& key : secret_options)
        shown.erase(key);
    return shown;
}

nlohmann::ordered_json job_json(const Job& job)
{
    nlohmann::ordered_json out;
    out["id"] = job.id;
    out["tool"] = job_kind_name(job.tool);
    out["inputs"] = job.inputs;
    out["outputDir"] = job.output_dir;
    out["options"] = nlohmann::ordered_json(shown_options(job.options, job.secret_options));
    out["status"] = status_json(job.status);
    return out;
}

std::optional<std::string> parse_job_id(std::string_view text)
{
    if (text.size() == 32) {
        std::string out;
        for (std::size_t i = 0; i < 32; ++i) {
            if (hex_digit_value(text[i]) < 0) return std::nullopt;
            // A hyphen goes in before digits 8, 12, 16 and 20, which puts the hyphens at 8, 13, 18
            // and 23 of the result.
            if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
            out += ascii_lower(text[i]);
        }
        return out;
    }
    // The lengths are the 36 characters of the hyphenated form plus 2 braces, or plus the 9 of the
    // prefix below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') return hyphenated(text.substr(1, 36));
    if (text.size() == 45 && ascii_iequals(text.substr(0, 9), "urn:uuid:")) return hyphenated(text.substr(9));
    return hyphenated(text);
}

} // namespace ruvo
