// Path arithmetic for the page and the folders it may name ("appData", "document",
// ...). Nothing here reads or changes the file system beyond finding a program.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_dirs.h"
#include "platform/folders.h"
#include "shell/facility_table.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Turns a directory name sent by the page into a folder. The result is empty both for a name not
// listed here and for a user folder the desktop has not set up, so resolve_directory answers
// "unknown path" in either case.
std::optional<fs::path> base_directory(const std::string& name)
{
    // GLib returns null for a user folder that is not configured, and a path must not be built
    // from a null pointer, hence the check before the conversion.
    auto special = [](GUserDirectory which) -> std::optional<fs::path> {
        const char* dir = g_get_user_special_dir(which);
        return dir != nullptr ? std::optional<fs::path>(dir) : std::nullopt;
    };
    if (name == "appData" || name == "appConfig") return roaming_app_dir();
    if (name == "appLocalData") return local_app_dir();
    if (name == "appCache") return cache_app_dir();
    if (name == "home") return fs::path(g_get_home_dir());
    if (name == "temp") return fs::path(g_get_tmp_dir());
    if (name == "config") return fs::path(g_get_user_config_dir());
    if (name == "data" || name == "localData") return fs::path(g_get_user_data_dir());
    if (name == "cache") return fs::path(g_get_user_cache_dir());
    if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
    if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
    if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
    if (name == "resource") return resource_dir();
    return std::nullopt;
}

// The string items of "paths", in order.
std::vector<fs::path> paths_of(const FacilityCall& call)
{
    std::vector<fs::path> list;
    if (call.args.contains("paths") && call.args["paths"].is_array()) {
        for (const auto& p : call.args["paths"]) {
            // Items that are not strings are passed over and do not fail the call: ["a", 3, "b"]
            // gives a and b. A missing "paths" gives an empty list.
            if (p.is_string()) list.emplace_back(p.get<std::string>());
        }
    }
    return list;
}

// An operation on the one path of "path", which must be there.
FacilityHandler on_path(void (*operation)(const FacilityCall&, const fs::path&))
{
    return [operation](const FacilityCall& call) {
        auto path = call.text("path");
        if (!path) return call.fail_missing("path");
        operation(call, *path);
    };
}

void resolve_directory(const FacilityCall& call)
{
    auto name = call.text("directory");
    if (!name) return call.fail_missing("directory");
    auto base = base_directory(*name);
    if (!base) return call.fail("unknown path");
    // The rest is appended as written, so any ".." in it stays in the answer.
    if (auto rest = call.text("path")) *base /= *rest;
    call.ok(valid_utf8(base->string()));
}

// Puts the parts together without normalizing: "a" and "../b" give "a/../b". An absolute part
// replaces what came before it, and no parts give an empty string.
void join(const FacilityCall& call)
{
    fs::path joined;
    for (const auto& part : paths_of(call))
        joined /= part;
    call.ok(valid_utf8(joined.string()));
}

// Starting from the working directory makes relative parts absolute, while an absolute part
// discards what precedes it: "/a", "b", "../c" becomes "/a/b/../c" and then "/a/c". The folding
// works on the text alone, so symbolic links are not followed.
void resolve(const FacilityCall& call)
{
    fs::path joined = fs::current_path();
    for (const auto& part : paths_of(call))
        joined /= part;
    call.ok(valid_utf8(joined.lexically_normal().string()));
}

// A program that is not found is a successful call answered with null. The string GLib returns
// belongs to the caller, so it is freed once the answer has been made from it.
void resolve_program(const FacilityCall& call)
{
    auto name = call.text("name");
    if (!name) return call.fail_missing("name");
    gchar* found = g_find_program_in_path(name->c_str());
    call.ok(found != nullptr ? Json(valid_utf8(found)) : Json(nullptr));
    g_free(found);
}

// "ext" is matched as a literal suffix, dot included: "notes.txt" loses ".txt" and gives "notes",
// but "txt" leaves "notes.". A path ending in a slash has an empty name.
void base_name(const FacilityCall& call, const fs::path& path)
{
    auto name = path.filename().string();
    if (auto ext = call.text("ext"); ext && name.ends_with(*ext)) name.resize(name.size() - ext->size());
    call.ok(valid_utf8(name));
}

// The extension comes with its dot, which is cut off: "a.tar.gz" gives "gz". A name such as
// ".bashrc" counts as having none and fails, while "a." succeeds with an empty string.
void extension_name(const FacilityCall& call, const fs::path& path)
{
    auto ext = path.extension().string();
    if (ext.empty())
        call.fail("the path has no extension");
    else
        call.ok(valid_utf8(ext.substr(1)));
}

} // namespace

// The names are string literals, so the views in the rows stay valid however the rows are copied
// or moved.
std::vector<FacilityRow> path_facility_rows()
{
    return {
        {"path|resolve_directory", resolve_directory},
        {"path|resolve", resolve},
        {"path|resolve_program", resolve_program},
        {"path|join", join},
        {"path|normalize", on_path([](const FacilityCall& call, const fs::path& path) {
             call.ok(valid_utf8(path.lexically_normal().string()));
         })},
        {"path|basename", on_path(base_name)},
        {"path|dirname", on_path([](const FacilityCall& call, const fs::path& path) {
             call.ok(valid_utf8(path.parent_path().string()));
         })},
        {"path|extname", on_path(extension_name)},
        {"path|is_absolute",
         on_path([](const FacilityCall& call, const fs::path& path) { call.ok(path.is_absolute()); })},
    };
}

} // namespace ruvo
