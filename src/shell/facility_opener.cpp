// Handing things to the desktop: web and mail links to their handlers, files to the
// file manager.

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/security.h"
#include "shell/facility_table.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* kNoFileManager = "No file manager is set up to show folders on this system.";

// The desktop's file manager shows the file selected in its folder, through its
// D-Bus interface (started on demand by the bus when it is installed).
bool file_manager_shows(const fs::path& path)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GVariant* result = nullptr;
    if (uri != nullptr) {
        const gchar* uris[] = {uri, nullptr};
        result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        g_free(uri);
    }
    g_object_unref(bus);
    if (result == nullptr) return false;
    g_variant_unref(result);
    return true;
}

// Without that interface the folder is opened with the system's handler for folders.
// Answers what went wrong, or nothing.
std::optional<std::string> open_folder(const fs::path& folder)
{
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (uri == nullptr) return "Could not open the folder " + valid_utf8(folder.string());
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (opened) return std::nullopt;
    // No handler at all is the common case (a minimal desktop); a handler that failed
    // to start says why.
    std::string text = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)
                           ? std::string(kNoFileManager)
                           : "Could not open the folder: " + valid_utf8(error->message);
    g_error_free(error);
    return text;
}

std::optional<std::string> reveal_in_folder(const fs::path& path)
{
    if (file_manager_shows(path)) return std::nullopt;
    return open_folder(path.parent_path());
}

void open_url(const FacilityCall& call)
{
    auto url = call.text("url");
    if (!url) return call.fail_missing("url");
    if (!opener_url_allowed(*url)) return call.fail("Not allowed to open url " + *url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
        call.ok(nullptr);
    } else {
        call.fail(error->message);
        g_error_free(error);
    }
}

void reveal_item_in_dir(const FacilityCall& call)
{
    auto path = call.text("path");
    if (!path) return call.fail_missing("path");
    std::error_code error;
    if (!fs::path(*path).is_absolute() || !fs::exists(*path, error)) {
        call.fail("File not found: " + *path);
    } else if (auto failure = reveal_in_folder(*path)) {
        call.fail(*failure);
    } else {
        call.ok(nullptr);
    }
}

} // namespace

std::vector<FacilityRow> opener_facility_rows()
{
    return {
        {"opener|open_url", open_url},
        {"opener|reveal_item_in_dir", reveal_item_in_dir},
    };
}

} // namespace ruvo
