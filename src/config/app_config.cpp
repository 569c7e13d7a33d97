#include "config/app_config.h"

#include <utility>

#include "config/security.h"

namespace ruvo
{

const WindowEntry* AppContext::window(const std::string& label) const
{
    for (const auto& entry : windows) {
        if (entry.label == label) return &entry;
    }
    return nullptr;
}

std::string main_window_title(std::string_view edition)
{
    return edition == "suite" ? "Ruvo All-in-One Tools" : kProductName;
}

AppContext generated_context(AssetTable assets, AssetTable icons)
{
    AppContext context;
    context.product_name = kProductName;
    context.main_binary_name = "ruvo-document-converter";
    context.version = kAppVersion;
    context.identifier = kAppIdentifier;
    context.package =
        PackageInfo{kProductName, kAppVersion, "Ruvo Tools", "Ruvo Tools: media and document tools", "ruvotools"};

    WindowEntry main;
    main.label = kMainLabel;
    main.page = "index.html";
    main.title = main_window_title(RUVO_EDITION_NAME);
    main.width = 1100;
    main.height = 720;
    main.min_width = 820;
    main.min_height = 560;
    main.create_at_start = true;
    // Hidden until the setup step has run, so the user never sees a half-set-up window.
    main.visible = false;
    context.windows.push_back(std::move(main));

    context.content_security_policy = std::string(kContentSecurityPolicy);
    // The public half of the key the update packages are signed with; the secret half
    // stays with the maker and never enters this repository.
    context.updater = UpdaterSettings{
        {"https://download.ruvotools.com/document-converter/latest.json"},
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDEyMUQyQzIzRjAwREM3QUUKUldTdXh3M3dJeXdkRWltSWZLSWlTdWNl"
        "enV2VElhR1J1ZVhIK0k0bjZpT0MwS2xMZG93ZVFPMVMK",
        "passive"};
    context.icon_paths = {"icons/flavors/docs/32x32.png", "icons/flavors/docs/128x128.png",
                          "icons/flavors/docs/128x128@2x.png", "icons/flavors/docs/icon.icns",
                          "icons/flavors/docs/icon.ico"};
    context.assets = assets;
    context.icons = icons;
    return context;
}

} // namespace ruvo
