/*
 * Leaves the data and config folders to the platform helpers and works out the cache folder itself
 * from the environment.
 */
#include "app/data_dirs.h"

#include <cstdlib>

#include "config/app_config.h"
#include "platform/folders.h"

namespace ruvo {

std::optional<std::filesystem::path> app_local_data_dir() { return local_app_dir(); }

std::optional<std::filesystem::path> app_config_dir() { return roaming_app_dir(); }

std::optional<std::filesystem::path> app_cache_dir()
{
    // The XDG rules ignore relative values.
    const char* value = std::getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME=cache, being relative, falls through to .cache under the home folder, as an
    // unset or empty value does.
    if (value != nullptr && *value != '\0' && std::filesystem::path(value).is_absolute()) {
        return std::filesystem::path(value) / kAppIdentifier;
    }
    const auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".cache" / kAppIdentifier;
}

}  // namespace ruvo
