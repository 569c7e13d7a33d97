#include "platform/desktop.h"

#include <cstdlib>

#include "core/error.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "platform/program_search.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// An argument of an Exec line: quoted when it holds anything the desktop-entry rules
// reserve, with ", `, $ and \ escaped inside the quotes; % is doubled. The key's
// value is then escaped once more as a string, which doubles every backslash.
std::string exec_argument(const std::string& argument)
{
    const bool plain = !argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos;
    std::string out;
    if (!plain) out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (!plain) out += '"';
    std::string escaped;
    for (const char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::optional<fs::path> autostart_entry_path()
{
    if (auto base = config_home()) return *base / "autostart" / (std::string(app_identifier) + ".desktop");
    return std::nullopt;
}

std::string autostart_entry_text(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ruvo Document Converter\n"
           "Exec=" +
           exec_argument(program.string()) + " --minimized\n" + "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_enabled()
{
    const auto entry = autostart_entry_path();
    if (!entry) return false;
    std::error_code error;
    if (!fs::is_regular_file(*entry, error)) return false;
    // A desktop may switch an entry off in place rather than delete it. An entry that
    // is there but cannot be read shows no such switch, so it counts as on.
    std::string text;
    try {
        text = read_text_file(*entry);
    } catch (const EngineError&) {
    }
    return text.find("\nHidden=true") == std::string::npos &&
           text.find("\nX-GNOME-Autostart-enabled=false") == std::string::npos;
}

bool set_autostart(bool enabled)
{
    const auto fail = [](const std::string& why) {
        return EngineError::message("could not change start with Windows: " + why);
    };
    const auto entry = autostart_entry_path();
    if (!entry) throw fail("no settings folder");
    try {
        if (enabled) {
            const auto program = executable_path();
            if (!program) throw fail("the program's own path is unknown");
            std::error_code error;
            fs::create_directories(entry->parent_path(), error);
            if (error) throw EngineError::io(error);
            replace_file_atomically(*entry, autostart_entry_text(*program));
        } else {
            std::error_code error;
            fs::remove(*entry, error);
            if (error) throw EngineError::io(error);
        }
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Message) throw;
        throw fail(error.what());
    }
    return autostart_enabled();
}

bool snipping_tool_owns_prtscn()
{
    return false;
}

std::optional<std::vector<std::string>> keyboard_settings_command()
{
    const char* desktop_env = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string desktop = desktop_env != nullptr ? desktop_env : "";
    const auto has = [&](const char* name) { return desktop.find(name) != std::string::npos; };

    struct Candidate {
        const char* desktop;
        std::vector<std::string> command;
    };
    const std::vector<Candidate> candidates{
        {"GNOME", {"gnome-control-center", "keyboard"}},
        {"KDE", {"systemsettings", "kcm_keys"}},
        {"XFCE", {"xfce4-keyboard-settings"}},
        {"MATE", {"mate-keyboard-properties"}},
        {"X-Cinnamon", {"cinnamon-settings", "keyboard"}},
        {"LXQt", {"lxqt-config-input"}},
    };
    // The running desktop's own first, then any that is installed.
    for (const auto& candidate : candidates) {
        if (has(candidate.desktop) && find_on_path(candidate.command.front())) return candidate.command;
    }
    for (const auto& candidate : candidates) {
        if (find_on_path(candidate.command.front())) return candidate.command;
    }
    return std::nullopt;
}

void open_prtscn_settings()
{
    auto command = keyboard_settings_command();
    if (!command)
        throw EngineError::message("this desktop has no keyboard settings that the program knows how to open");
    const auto setsid = find_on_path("setsid");
    if (!setsid) throw EngineError::message("could not open the keyboard settings: setsid is missing");
    // setsid --fork leaves the settings program running in a session of its own, so
    // that the runner's end (which kills the child's group) does not close it.
    ChildCommand launch{*setsid, {"--fork"}};
    launch.args.insert(launch.args.end(), command->begin(), command->end());
    ChildRunOptions options;
    options.time_limit = std::chrono::seconds(10);
    const auto result = run_child(launch, options);
    if (result.end != ChildEnd::Exited || result.exit_code != 0) {
        throw EngineError::message("could not open the keyboard settings");
    }
}

} // namespace ruvo
