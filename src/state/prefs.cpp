/*
 * Reads, stores and shares the application preferences and passes the job limit on to the queue.
 * Prefs holds the current value behind a lock; the queue limit and the settings of a job are both
 * derived from a copy of it. Loading repairs or falls back to defaults without throwing for a bad
 * file, while saving refuses a number out of range. A save updates the file, then memory, then the
 * queue.
 */
#include "state/prefs.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/error.h"
#include "core/json_reasons.h"
#include "core/outside_json.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "jobs/queue.h"
#include "platform/folders.h"
#include "runtime/runtime.h"

namespace ruvo
{

std::uint32_t auto_parallel_jobs(unsigned logical_processors)
{
    // The division rounds down before the clamp: 1 processor gives 0 and so 2, 6 give 3, and 16
    // give 8 and so 4.
    return std::clamp<std::uint32_t>(logical_processors / 2, 2, 4);
}

std::uint32_t auto_parallel_jobs()
{
    return auto_parallel_jobs(usable_processors());
}

AppPrefs app_prefs_from_json(const nlohmann::json& value)
{
    if (!value.is_object()) throw std::invalid_argument(type_mismatch(value, "struct AppPrefs"));
    AppPrefs prefs;
    // Null and a missing key both leave the number unset, which means automatic.
    if (const auto jobs = value.find("parallelJobs"); jobs != value.end() && !jobs->is_null()) {
        if (!jobs->is_number_integer()) throw std::invalid_argument(type_mismatch(*jobs, "u32"));
        // The JSON library keeps signed and unsigned integers apart, so each is compared in its
        // own type before narrowing. Without the check, -1 would turn into 4294967295. Zero passes
        // here; loading raises it to 1 and saving refuses it.
        const bool fits = jobs->is_number_unsigned()
                              ? jobs->get<std::uint64_t>() <= UINT32_MAX
                              : jobs->get<std::int64_t>() >= 0 && jobs->get<std::int64_t>() <= UINT32_MAX;
        if (!fits) {
            throw std::invalid_argument(value_mismatch(*jobs, "u32"));
        }
        prefs.parallel_jobs = jobs->get<std::uint32_t>();
    }
    if (const auto hardware = value.find("hardwareEncoding"); hardware != value.end()) {
        if (!hardware->is_boolean()) throw std::invalid_argument(type_mismatch(*hardware, "a boolean"));
        prefs.hardware_encoding = hardware->get<bool>();
    }
    return prefs;
}

nlohmann::ordered_json app_prefs_json(const AppPrefs& prefs)
{
    nlohmann::ordered_json out;
    out["parallelJobs"] = prefs.parallel_jobs ? nlohmann::ordered_json(*prefs.parallel_jobs) : nullptr;
    out["hardwareEncoding"] = prefs.hardware_encoding;
    return out;
}

nlohmann::ordered_json app_prefs_reply(const AppPrefs& prefs)
{
    auto out = app_prefs_json(prefs);
    // Added to the reply and not to the stored form, since the number depends on the computer.
    out["autoParallelJobs"] = auto_parallel_jobs();
    return out;
}

std::string app_prefs_file_text(const AppPrefs& prefs)
{
    return app_prefs_json(prefs).dump(2);
}

std::optional<std::filesystem::path> app_prefs_path()
{
    if (auto folder = roaming_app_dir()) return *folder / "app.json";
    return std::nullopt;
}

AppPrefs load_app_prefs(const std::optional<std::filesystem::path>& path)
{
    if (!path) return {};
    try {
        AppPrefs prefs = app_prefs_from_json(parse_outside_json(read_text_file(*path)));
        // The file may have been edited by hand; a number outside the range the
        // settings screen offers is not trusted as it stands.
        if (prefs.parallel_jobs)
            prefs.parallel_jobs = std::clamp<std::uint32_t>(*prefs.parallel_jobs, 1, max_parallel_jobs);
        return prefs;
    } catch (const std::exception&) {
        // A file that cannot be read, is not JSON or holds a wrong type gives the defaults for
        // both preferences, not just for the bad one.
        return {};
    }
}

AppPrefs Prefs::get() const
{
    std::shared_lock lock(mutex_);
    // Returns a copy, so the caller works on it without holding the lock.
    return value_;
}

void Prefs::set(const AppPrefs& prefs)
{
    std::unique_lock lock(mutex_);
    value_ = prefs;
}

std::uint32_t parallel_jobs_target(const AppPrefs& prefs)
{
    if (!prefs.parallel_jobs) return auto_parallel_jobs();
    // Prefs::set does not check the range, so a zero could get this far; it becomes 1.
    return std::max<std::uint32_t>(*prefs.parallel_jobs, 1);
}

void apply_parallel_jobs(const Prefs& prefs, JobQueue& jobs)
{
    jobs.set_parallel_limit(parallel_jobs_target(prefs.get()));
}

JobSettings effective_prefs(const Prefs& prefs, JobKind)
{
    return JobSettings{prefs.get().hardware_encoding};
}

AppPrefs save_app_prefs(const AppPrefs& wanted, Prefs& prefs, JobQueue& jobs,
                        const std::optional<std::filesystem::path>& path)
{
    // Checked before anything is touched; none passes, as it means automatic.
    if (wanted.parallel_jobs && (*wanted.parallel_jobs == 0 || *wanted.parallel_jobs > max_parallel_jobs)) {
        throw EngineError::invalid_options("parallel jobs must be between 1 and 16");
    }
    if (!path) throw EngineError::message("no settings folder");
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) throw EngineError::io(error);
    // The file goes first: if replacing it throws, memory and the queue keep the old preferences.
    replace_file_atomically(*path, app_prefs_file_text(wanted));
    prefs.set(wanted);
    // Reads the limit back from `prefs`, so it must follow the set.
    apply_parallel_jobs(prefs, jobs);
    return wanted;
}

} // namespace ruvo
