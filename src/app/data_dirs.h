#pragma once
// The application's per-user folders. Paths only: nothing here creates a folder.

#include <filesystem>
#include <optional>

namespace ruvo {

// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier.
std::optional<std::filesystem::path> app_local_data_dir();
// $XDG_CONFIG_HOME (or ~/.config) joined with the application identifier.
std::optional<std::filesystem::path> app_config_dir();
// $XDG_CACHE_HOME (or ~/.cache) joined with the application identifier.
std::optional<std::filesystem::path> app_cache_dir();

}  // namespace ruvo
