/*
 * Clears away temporary files and work folders that earlier runs left behind. At start-up this
 * run's own record is begun first, then a detached thread makes the sweeps in turn and counts what
 * each removed. The sweep for settings temporaries goes by the file name alone, so the name test
 * decides what is deleted there.
 */
#include "platform/leftovers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "core/error.h"
#include "fs/in_flight.h"
#include "fs/outputs.h"
#include "platform/folders.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// A uuid written without dashes: 32 lower-case hex digits. Capitals do not match.
bool is_hex_id(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ".{file name}.{uuid}.part": how settings temporaries were named before they got the
// short name every temporary output has. No running copy makes such a name any more.
bool is_old_settings_temp(std::string_view name)
{
    constexpr std::string_view suffix = ".part";
    if (!name.starts_with('.') || !name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    const std::size_t dot = name.rfind('.');
    // In ".app.json.{uuid}.part" the last dot left is at 9, and the 32 characters after it are
    // tested. A position above 1 means that a name stands between the two dots.
    return dot != std::string_view::npos && dot > 1 && is_hex_id(name.substr(dot + 1));
}

std::size_t remove_old_settings_temps(const fs::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!is_old_settings_temp(it->path().filename().native())) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace

LeftoversRemoved remove_leftovers(const fs::path& records, const std::optional<fs::path>& settings)
{
    LeftoversRemoved removed;
    removed.temp_outputs = sweep_abandoned_temps(records);
    removed.work_dirs = sweep_abandoned_work_dirs();
    if (settings) removed.settings_temps = remove_old_settings_temps(*settings);
    return removed;
}

void start_leftover_cleanup()
{
    const std::optional<fs::path> data = local_app_dir();
    if (!data) return;
    const fs::path records = *data / "in-flight";
    try {
        start_in_flight_record(records);
    } catch (const EngineError& error) {
        // Without a record the program still starts, and the cleanup below still runs.
        std::fprintf(stderr, "temporary outputs are not recorded: %s\n", error.what());
    }
    // Many folders or a slow disk must not hold up the start.
    std::thread([records, settings = roaming_app_dir()] { remove_leftovers(records, settings); }).detach();
}

} // namespace ruvo
