#pragma once
// A job, its kind and its status, and their JSON forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

enum class JobKind : std::uint8_t { Video, Image, Docs, Pdf, Compress, Recorder, Screenshot };

// A kind of job and its name on the wire (a job's "tool"). The engine that runs each kind
// is bound above the jobs (app/).
struct JobKindRow {
    JobKind kind;
    std::string_view name;
};

// Every kind once, in the order of the enum: a kind's place here is its value.
inline constexpr auto job_kinds = std::to_array<JobKindRow>({
    {JobKind::Video, "video"},
    {JobKind::Image, "image"},
    {JobKind::Docs, "docs"},
    {JobKind::Pdf, "pdf"},
    {JobKind::Compress, "compress"},
    {JobKind::Recorder, "recorder"},
    // A kind the interface can name but the queue refuses: captures have commands of their own.
    {JobKind::Screenshot, "screenshot"},
});

std::string_view job_kind_name(JobKind kind);
// Exact, lower-case names only.
std::optional<JobKind> job_kind_from_name(std::string_view name);

namespace job_status
{
struct Queued {
};
struct Running {
    float progress = 0;
};
struct Done {
    std::vector<std::string> outputs;
};
struct Failed {
    std::string error;
};
struct Cancelled {
};
} // namespace job_status

using JobStatus =
    std::variant<job_status::Queued, job_status::Running, job_status::Done, job_status::Failed, job_status::Cancelled>;

// Done, failed and cancelled never change again.
bool is_final(const JobStatus& status);
std::string_view status_state(const JobStatus& status);

struct Job {
    std::string id; // hyphenated lower-case UUID v4
    JobKind tool = JobKind::Docs;
    std::vector<std::string> inputs;
    std::string output_dir;
    nlohmann::json options; // as sent; objects keep their keys sorted
    JobStatus status = job_status::Queued{};
    // Where the job's inputs stand in the request that made it: a request of twelve
    // files made into one job each gives the sixth job index 5 of 12 (rename patterns
    // number the files by it). A job of all a request's inputs is index 0 of their count.
    std::size_t batch_index = 0;
    std::size_t batch_size = 1;
    // The option keys whose values stay with the running job, as its engine names them.
    std::vector<std::string> secret_options{};
};

// A 32-bit fraction as JSON: the shortest decimal that reads back as the same float
// (0.1f is 0.1, not 0.10000000149011612); not finite becomes null.
nlohmann::ordered_json float_json(float value);
nlohmann::ordered_json status_json(const JobStatus& status);
// The options as others may see them: without the secret ones a job runs with.
nlohmann::json shown_options(const nlohmann::json& options, const std::vector<std::string>& secret_options);
// The job as `list_jobs` answers it; its options are the shown ones.
nlohmann::ordered_json job_json(const Job& job);

// A UUID in any of the four accepted forms (32 digits, hyphenated, in braces,
// "urn:uuid:" + hyphenated; digits of either case), as hyphenated lower case.
std::optional<std::string> parse_job_id(std::string_view text);

} // namespace ruvo
