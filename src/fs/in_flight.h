#pragma once
// A record of the temporary outputs this run has made and not yet persisted or removed,
// kept in a file this run holds locked while it lives. A run that is killed leaves its
// record unlocked; the next start removes the temporaries it names (sweep_abandoned_temps).

#include <cstddef>
#include <filesystem>

namespace ruvo
{

// Starts this run's record in the folder (created when missing). Until it is started,
// or when it cannot be, temporaries are simply not recorded. Throws EngineError::Io.
void start_in_flight_record(const std::filesystem::path& folder);

// Called before a temporary output may appear on disk, and once it has a final name or is gone.
void note_temp_made(const std::filesystem::path& temp);
void note_temp_done(const std::filesystem::path& temp);

// Removes the temporaries named by records no running copy holds, then those records.
// Only hidden ".part" names that a temporary output can have are ever removed.
// Returns how many temporaries were removed.
std::size_t sweep_abandoned_temps(const std::filesystem::path& folder);

} // namespace ruvo
