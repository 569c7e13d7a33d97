#pragma once
// The application's per-user folders and the two process-wide data folders that the
// setup step records once (models and crash files). Setup computes paths only:
// nothing here creates a folder.

#include <filesystem>
#include <optional>

namespace ruvo {

// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier; nothing
// when neither is known or the result would not be absolute.
std::optional<std::filesystem::path> app_local_data_dir();
// $XDG_CONFIG_HOME (or ~/.config) joined with the application identifier.
std::optional<std::filesystem::path> app_config_dir();
// $XDG_CACHE_HOME (or ~/.cache) joined with the application identifier.
std::optional<std::filesystem::path> app_cache_dir();

// Set once (later calls are ignored); unset until the setup step records them.
void set_models_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> recorded_models_dir();
void set_crash_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> recorded_crash_dir();

}  // namespace ruvo
