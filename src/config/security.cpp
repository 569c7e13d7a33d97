/*
 * Decides which facility commands a window may call and which URLs may be opened, and extends the
 * content security policy with script digests. A command is granted when two independent tests
 * pass: its full name is in the command table, and the window's label matches one of the window
 * patterns. The tables are not linked to each other, so every granted window gets the whole
 * command list. The functions keep no state beyond these constant tables.
 */
#include "config/security.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "text/ascii.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

// Windows that may call the shell's facilities. The cursor ring is left out on
// purpose: its page needs none of them.
constexpr std::array<std::string_view, 4> kGrantedWindows{"main", "overlay-*", "preview", "recbar"};

// Names are compared whole, with no wildcards, so a new operation stays refused until it is listed
// here. The array size must be changed together with the entries: too many entries do not compile,
// while too few leave empty names at the end, which would count as granted.
constexpr std::array<std::string_view, 121> kGrantedCommands{
    // app
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|version",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    // autostart
    "plugin:autostart|enable",
    "plugin:autostart|disable",
    "plugin:autostart|is_enabled",
    // dialog
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    // event
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // global shortcut: one at a time only
    "plugin:global-shortcut|is_registered",
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|unregister",
    // image
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|new",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|items",
    "plugin:menu|append",
    "plugin:menu|prepend",
    "plugin:menu|insert",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|popup",
    "plugin:menu|text",
    "plugin:menu|set_text",
    "plugin:menu|set_icon",
    "plugin:menu|is_enabled",
    "plugin:menu|set_enabled",
    "plugin:menu|is_checked",
    "plugin:menu|set_checked",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_help_menu",
    "plugin:menu|set_as_window_list_menu",
    // opener
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|resolve_directory",
    "plugin:path|resolve",
    "plugin:path|resolve_program",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    // process: restart, never exit
    "plugin:process|restart",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|new",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_native_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_templated",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_show_menu_on_right_click",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|show_menu",
    "plugin:tray|get",
    // updater
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
    // webview
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:webview|toggle_devtools",
    // window: queries, the drag region, show/hide/close/focus and the theme GTK draws
    // with; nothing that moves, resizes, retitles or pins a window
    "plugin:window|title",
    "plugin:window|theme",
    "plugin:window|set_theme",
    "plugin:window|scale_factor",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|cursor_position",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point",
    "plugin:window|get_all_windows",
    "plugin:window|activity_name",
    "plugin:window|scene_identifier",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|toggle_maximize",
    "plugin:window|start_dragging",
    "plugin:window|close",
    "plugin:window|hide",
    "plugin:window|show",
    "plugin:window|minimize",
    "plugin:window|unminimize",
    "plugin:window|set_focus",
};

} // namespace

// The browser hashes the exact text between the script tags, so the script must be passed byte for
// byte as it is served; one trimmed space or newline gives another digest and the script is
// blocked. The single quotes are part of the policy syntax for hash sources.
std::string csp_script_digest(std::string_view script)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest.data());
    return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
           "'";
}

std::string csp_with_script_digests(std::string_view policy, std::span<const std::string> digests)
{
    std::string result(policy);
    auto directive = result.find("script-src");
    // Without a script-src directive the digests are dropped and the policy comes back unchanged;
    // no directive is created for them.
    if (directive == std::string::npos || digests.empty()) return result;
    // The directive runs up to its semicolon, or to the end of the policy when it is the last one.
    auto end = result.find(';', directive);
    if (end == std::string::npos) end = result.size();
    std::string added;
    for (const auto& digest : digests)
        added += " " + digest;
    // Inserting before the semicolon keeps the digests inside the directive: "script-src 'self';
    // style-src" becomes "script-src 'self' 'sha256-...'; style-src". Each digest brings its own
    // leading space as the separator.
    result.insert(end, added);
    return result;
}

// "plugin:tray|get" gives "tray|get", and a bare "plugin:" gives an empty view rather than
// nothing. The result points into the caller's text and must not outlive it.
std::optional<std::string_view> facility_name(std::string_view command)
{
    constexpr std::string_view prefix = "plugin:";
    if (!command.starts_with(prefix)) return std::nullopt;
    return command.substr(prefix.size());
}

// The whole label must match, not just a part of it. With "overlay-*" and "overlay-12", eight
// characters match literally and the star then takes "12". "overlay-" matches too, as a star may
// stand for nothing, but "overlay" fails at the missing hyphen.
bool label_matches(std::string_view pattern, std::string_view label)
{
    // Iterative glob with "*" only; backtracks to the last star.
    std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        // The star is tested before the literal comparison, so a "*" in the pattern is a wildcard
        // even where the label holds a "*" as well.
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; resume marks where in the label the text after it
            // is being tried.
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the rest of the pattern is
            // tried again from there. Earlier stars need no second try, since the last one can
            // absorb whatever they would have.
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    // The label is used up, so only stars, which can match nothing, may remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool facility_command_granted(std::string_view command, std::string_view window_label)
{
    // The lookup expects the full name including "plugin:"; the shortened form that facility_name
    // returns is never found here.
    if (std::find(kGrantedCommands.begin(), kGrantedCommands.end(), command) == kGrantedCommands.end()) return false;
    return std::any_of(kGrantedWindows.begin(), kGrantedWindows.end(),
                       [&](std::string_view pattern) { return label_matches(pattern, window_label); });
}

std::span<const std::string_view> granted_facility_commands()
{
    // The span refers to a constant with static lifetime, so callers may keep it.
    return kGrantedCommands;
}

// Only the scheme and the presence of something after it are tested; the rest of the URL is not
// parsed. Text without a colon has no scheme and is refused.
bool opener_url_allowed(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = ascii_lower(url.substr(0, colon));
    // At least one character must follow the colon: "tel:" has its colon at 3 and size 4, and 4 <
    // 4 fails.
    if (scheme == "mailto" || scheme == "tel") return colon + 1 < url.size();
    if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
    return false;
}

} // namespace ruvo
