/*
 * Works out the per-user folders from environment variables, afresh on each call. The base folders
 * take their XDG variable or a fixed place under the home folder, and the application's folders
 * add app_identifier to them. user_dir also consults user-dirs.dirs in the settings folder. No
 * folder is created or checked for existence here, and one that cannot be worked out comes back as
 * nothing.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// The XDG rules ignore a variable that is unset, empty or relative.
std::optional<fs::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<fs::path> xdg_base(const char* variable, const char* under_home)
{
    if (auto path = absolute_env(variable)) return path;
    if (auto home = home_dir()) return *home / under_home;
    return std::nullopt;
}

// One value of user-dirs.dirs: XDG_{name}_DIR="$HOME/..." or an absolute path.
std::optional<fs::path> read_user_dirs_entry(const fs::path& file, const std::string& key, const fs::path& home)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=\"", 0) != 0) continue;
        // Skips the key, the equals sign and the opening quote: XDG_PICTURES_DIR has 16
        // characters, so its value starts at 18.
        const std::size_t start = key.size() + 2;
        const std::size_t end = line.rfind('"');
        // With no closing quote, rfind finds the opening one, which lies before start.
        if (end == std::string::npos || end < start) return std::nullopt;
        std::string value;
        for (std::size_t i = start; i < end; ++i) {
            if (line[i] == '\\' && i + 1 < end) ++i; // the file escapes " and \ with a backslash
            value += line[i];
        }
        if (value.rfind("$HOME", 0) == 0) {
            const std::string rest = value.substr(5);
            // "$HOME/Pics" leaves "/Pics" and is accepted; "$HOMEX" leaves "X", which names
            // another variable, and is refused.
            if (!rest.empty() && rest.front() != '/') return std::nullopt;
            // The leading slash has to go, since joining an absolute path would replace home
            // instead of extending it.
            return rest.empty() ? home : home / rest.substr(1);
        }
        if (!value.empty() && value.front() == '/') return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> executable_path()
{
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

std::optional<fs::path> home_dir()
{
    return absolute_env("HOME");
}
std::optional<fs::path> config_home()
{
    return xdg_base("XDG_CONFIG_HOME", ".config");
}
std::optional<fs::path> data_home()
{
    return xdg_base("XDG_DATA_HOME", ".local/share");
}
std::optional<fs::path> cache_home()
{
    return xdg_base("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> user_dir(const char* name, const char* fallback_name)
{
    const auto home = home_dir();
    // Without a home folder the answer is nothing, even if user-dirs.dirs holds an absolute path.
    if (!home) return std::nullopt;
    if (const auto config = config_home()) {
        const std::string key = std::string("XDG_") + name + "_DIR";
        if (auto entry = read_user_dirs_entry(*config / "user-dirs.dirs", key, *home)) return entry;
    }
    return *home / fallback_name;
}

std::optional<fs::path> documents_dir()
{
    return user_dir("DOCUMENTS", "Documents");
}
std::optional<fs::path> pictures_dir()
{
    return user_dir("PICTURES", "Pictures");
}

std::optional<fs::path> roaming_app_dir()
{
    if (auto base = config_home()) return *base / app_identifier;
    return std::nullopt;
}

std::optional<fs::path> local_app_dir()
{
    if (auto base = data_home()) return *base / app_identifier;
    return std::nullopt;
}

std::optional<fs::path> cache_app_dir()
{
    if (auto base = cache_home()) return *base / app_identifier;
    return std::nullopt;
}

} // namespace ruvo
