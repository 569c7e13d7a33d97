#pragma once
// Start with the session, and the Print Screen key.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo
{

// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/com.ruvotools.docs.desktop.
std::optional<std::filesystem::path> autostart_entry_path();
// The entry's text for a program at `program`, started with "--minimized".
std::string autostart_entry_text(const std::filesystem::path& program);

// Whether the program starts with the session; false when that cannot be told.
bool autostart_enabled();
// Writes or removes the entry; answers the state afterwards. Throws EngineError
// "could not change start with Windows: {error}".
bool set_autostart(bool enabled);

// On Windows the snipping tool may keep the Print Screen key; no Linux desktop
// reserves it in a way an application cannot grab, so this is always false.
bool snipping_tool_owns_prtscn();

// The keyboard settings of the desktop in use, as a program and its arguments,
// or none when no known one is installed.
std::optional<std::vector<std::string>> keyboard_settings_command();
// Opens them, without waiting for the user to close them. Throws EngineError when
// this desktop has none.
void open_prtscn_settings();

} // namespace ruvo
