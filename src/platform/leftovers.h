#pragma once
// What earlier runs left behind when they were killed: temporary outputs in output
// folders, work folders in the temporary folder and temporaries of the settings files.
// Each start removes those that no running copy owns.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace ruvo
{

struct LeftoversRemoved {
    std::size_t temp_outputs = 0;
    std::size_t work_dirs = 0;
    std::size_t settings_temps = 0;
};

// Removes the leftovers: the temporaries named by the dead runs' records in `records`,
// the unowned work folders, and the settings temporaries in `settings` that an older
// version named after the settings file (".app.json.{uuid}.part").
LeftoversRemoved remove_leftovers(const std::filesystem::path& records,
                                  const std::optional<std::filesystem::path>& settings);

// At start-up, before any job runs: starts this run's in-flight record in the
// program's data folder and removes the leftovers on a thread of its own.
void start_leftover_cleanup();

} // namespace ruvo
