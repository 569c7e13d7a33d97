#pragma once
// The application's own preferences: how many jobs run at once and whether H.264
// may be encoded on the graphics card. Stored in app.json in the settings folder,
// loaded once at start-up and kept in the managed Prefs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "jobs/engine.h"

namespace ruvo
{

class JobQueue;

struct AppPrefs {
    std::optional<std::uint32_t> parallel_jobs; // none: automatic
    bool hardware_encoding = true;
    bool operator==(const AppPrefs&) const = default;
};

inline constexpr std::uint32_t max_parallel_jobs = 16;

// How many jobs run at once when the preference is automatic: half the logical
// processors, at least 2 and at most 4. Each job drives programs (LibreOffice, FFmpeg,
// Typst) that use several cores of their own, so one job per core would only make
// them fight; but a job spends much of its time waiting for a program to start or a
// disk to answer, so even a one- or two-core machine keeps two going. The web
// interface shows this number, which app_prefs answers.
std::uint32_t auto_parallel_jobs(unsigned logical_processors);
std::uint32_t auto_parallel_jobs();

// Reads an AppPrefs; a missing field takes its default, unknown fields are ignored.
// Throws std::invalid_argument with the reader's reason when a value has the wrong type.
AppPrefs app_prefs_from_json(const nlohmann::json& value);
// The stored form: {"parallelJobs": n or null, "hardwareEncoding": b}.
nlohmann::ordered_json app_prefs_json(const AppPrefs& prefs);
// What app_prefs and set_app_prefs answer: the stored form plus "autoParallelJobs",
// the number that automatic stands for on this computer.
nlohmann::ordered_json app_prefs_reply(const AppPrefs& prefs);
// The file's text: pretty-printed, two-space indent, no line break at the end.
std::string app_prefs_file_text(const AppPrefs& prefs);

// The settings folder joined with "app.json", or none when there is no settings folder.
std::optional<std::filesystem::path> app_prefs_path();
// The stored preferences, or the defaults when the file is missing or damaged. A
// hand-edited parallelJobs outside 1..16 is brought into that range.
AppPrefs load_app_prefs(const std::optional<std::filesystem::path>& path = app_prefs_path());

// The managed state: a read-write lock around the current preferences.
class Prefs
{
  public:
    explicit Prefs(AppPrefs initial = {}) : value_(initial) {}
    AppPrefs get() const;
    void set(const AppPrefs& prefs);

  private:
    mutable std::shared_mutex mutex_;
    AppPrefs value_;
};

// The number of jobs the preferences call for (automatic resolved, at least 1).
std::uint32_t parallel_jobs_target(const AppPrefs& prefs);
// Brings the job queue's limit in line with the current preferences.
void apply_parallel_jobs(const Prefs& prefs, JobQueue& jobs);
// The values a job keeps from the moment it is queued.
JobSettings effective_prefs(const Prefs& prefs, JobKind kind);

// set_app_prefs: checks the range, writes the file (atomically), then memory, then
// the job queue. Answers the stored preferences.
AppPrefs save_app_prefs(const AppPrefs& wanted, Prefs& prefs, JobQueue& jobs,
                        const std::optional<std::filesystem::path>& path = app_prefs_path());

} // namespace ruvo
