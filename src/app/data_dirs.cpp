#include "app/data_dirs.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "config/app_config.h"

namespace ruvo {
namespace {

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_under_home)
{
    // The XDG rules ignore relative values.
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0' && std::filesystem::path(value).is_absolute()) {
        return std::filesystem::path(value) / kAppIdentifier;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || !std::filesystem::path(home).is_absolute()) return std::nullopt;
    return std::filesystem::path(home) / fallback_under_home / kAppIdentifier;
}

struct WriteOnce {
    std::once_flag once;
    std::optional<std::filesystem::path> value;

    void set(const std::filesystem::path& folder)
    {
        std::call_once(once, [&] { value = folder; });
    }
};

WriteOnce models_cell;
WriteOnce crash_cell;

}  // namespace

std::optional<std::filesystem::path> app_local_data_dir()
{
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> app_config_dir()
{
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> app_cache_dir()
{
    return xdg_dir("XDG_CACHE_HOME", ".cache");
}

void set_models_dir(const std::filesystem::path& folder)
{
    models_cell.set(folder);
}

std::optional<std::filesystem::path> recorded_models_dir()
{
    return models_cell.value;
}

void set_crash_dir(const std::filesystem::path& folder)
{
    crash_cell.set(folder);
}

std::optional<std::filesystem::path> recorded_crash_dir()
{
    return crash_cell.value;
}

}  // namespace ruvo
