#pragma once
// The application context: identity, the main window's entry, the page's security
// settings, the updater's settings and the embedded page. It is fixed when the
// program is built; nothing of it is read from a file at run time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets.h"
#include "platform/folders.h"

namespace ruvo
{

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Everything a window is built from. The main window's entry is the only one in
// the configuration; the capture and recording windows fill one in at run time.
struct WindowEntry {
    std::string label;
    std::string page = "index.html"; // a path of the embedded page
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool create_at_start = false;
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool focus = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool drag_drop = true;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string install_mode;
};

struct AppContext {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    std::vector<WindowEntry> windows;
    // The policy sent with every HTML page, before the shell adds its own script's digest.
    std::string content_security_policy;
    UpdaterSettings updater;
    std::vector<std::string> icon_paths;
    AssetTable assets;
    AssetTable icons;

    const WindowEntry* window(const std::string& label) const;
};

// The main window's title for the edition whose page the program shows ("docs", "suite"):
// the suite's own name for the suite, the product name otherwise.
std::string main_window_title(std::string_view edition);

// Builds the context around the embedded tables. Reads no file, cannot fail on input.
AppContext generated_context(AssetTable assets, AssetTable icons);

// The fixed identity, for code that needs it without a context.
inline constexpr const char* kProductName = "Ruvo Document Converter";
inline constexpr const char* kAppIdentifier = app_identifier;
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kMainLabel = "main";

} // namespace ruvo
