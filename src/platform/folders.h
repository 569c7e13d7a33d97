#pragma once
// Where things are on this system: the running program, the user's folders.

#include <filesystem>
#include <optional>

namespace ruvo
{

// The running executable's path, links resolved.
std::optional<std::filesystem::path> executable_path();

// The user's home folder ($HOME), when it is set and absolute.
std::optional<std::filesystem::path> home_dir();
// Per-user settings ($XDG_CONFIG_HOME, else ~/.config): what Windows calls roaming app data.
std::optional<std::filesystem::path> config_home();
// Per-user data ($XDG_DATA_HOME, else ~/.local/share): what Windows calls local app data.
std::optional<std::filesystem::path> data_home();
// Per-user caches ($XDG_CACHE_HOME, else ~/.cache).
std::optional<std::filesystem::path> cache_home();
// A folder of the XDG user dirs ("DOCUMENTS", "PICTURES"...): the entry of
// user-dirs.dirs, else the conventional folder under the home folder.
std::optional<std::filesystem::path> user_dir(const char* name, const char* fallback_name);
std::optional<std::filesystem::path> documents_dir();
std::optional<std::filesystem::path> pictures_dir();

// The application's identifier, which names its folders.
inline constexpr const char* app_identifier = "com.ruvotools.docs";
// config_home() / identifier: app.json and capture.json live here.
std::optional<std::filesystem::path> roaming_app_dir();
// data_home() / identifier: models and crash files live here.
std::optional<std::filesystem::path> local_app_dir();
// cache_home() / identifier: the web view's caches live here.
std::optional<std::filesystem::path> cache_app_dir();

} // namespace ruvo
