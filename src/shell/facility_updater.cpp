// What the page may ask of the updater and of the process: whether the maker offers a
// newer version, getting it installed with its progress shown, and starting again.
// The network and the installer run on threads of their own; their answers and events
// reach the page through the main loop.

#include <map>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "fs/outputs.h"
#include "platform/update_check.h"
#include "platform/update_install.h"
#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

constexpr const char* kProgressEvent = "updater://progress";

// The offers the page holds a handle to, by handle.
struct Offers {
    std::mutex mutex;
    std::map<std::uint64_t, UpdateOffer> by_id;
    std::uint64_t next_id = 1;
    bool installing = false;
};

Offers& offers()
{
    static Offers held;
    return held;
}

UpdaterConfig config_of(const Shell::Impl& shell)
{
    UpdaterConfig config;
    config.endpoints = shell.context.updater.endpoints;
    config.pubkey = shell.context.updater.pubkey;
    return config;
}

// Sends an event to one window from any thread, if the shell and the window still exist.
std::function<void(const nlohmann::json&)> sender(Shell::Impl& shell, const std::string& label)
{
    std::weak_ptr<int> alive = shell.alive;
    return [&shell, alive, label](const nlohmann::json& payload) {
        run_on_main([&shell, alive, label, text = json_text(payload)] {
            if (alive.expired()) return;
            if (ShellWindow* window = shell.find(label)) shell.deliver(*window, kProgressEvent, text);
        });
    };
}

void check(const FacilityCall& call)
{
    std::thread([config = config_of(call.shell), version = call.shell.context.version, reply = call.reply] {
        try {
            const auto offer = check_for_update(config, version);
            if (!offer) return reply(true, "null");
            Offers& held = offers();
            const std::lock_guard lock(held.mutex);
            const std::uint64_t id = held.next_id++;
            held.by_id[id] = *offer;
            reply(true, json_text({{"rid", id},
                                   {"currentVersion", offer->current_version},
                                   {"version", offer->version},
                                   {"date", offer->date ? nlohmann::json(*offer->date) : nlohmann::json()},
                                   {"body", offer->notes ? nlohmann::json(*offer->notes) : nlohmann::json()}}));
        } catch (const std::exception& error) {
            reply(false, error.what());
        }
    }).detach();
}

void download_and_install(const FacilityCall& call)
{
    if (!call.args.is_object() || !call.args.contains("rid") || !call.args["rid"].is_number_unsigned())
        return call.fail_missing("rid");
    Offers& held = offers();
    UpdateOffer offer;
    {
        const std::lock_guard lock(held.mutex);
        const auto found = held.by_id.find(call.args["rid"].get<std::uint64_t>());
        if (found == held.by_id.end()) return call.fail("the update is no longer offered; check again");
        if (held.installing) return call.fail("an update is already being installed");
        held.installing = true;
        offer = found->second;
    }
    std::thread([config = config_of(call.shell), offer, send = sender(call.shell, call.caller.label),
                 reply = call.reply] {
        try {
            const WorkDir work;
            const auto package = download_update(
                config, offer, work.path(),
                {[&](std::optional<std::uint64_t> total) {
                     send({{"event", "Started"}, {"contentLength", total ? nlohmann::json(*total) : nlohmann::json()}});
                 },
                 [&](std::size_t length) {
                     send({{"event", "Progress"}, {"chunkLength", length}});
                 }});
            send({{"event", "Finished"}});
            install_update(package);
            reply(true, "null");
        } catch (const std::exception& error) {
            reply(false, error.what());
        }
        const std::lock_guard lock(offers().mutex);
        offers().installing = false;
    }).detach();
}

// The program ends as it does when the user quits, and starts again from its entry point.
void restart(const FacilityCall& call)
{
    request_restart();
    call.ok(nullptr);
    call.shell.self->quit(0);
}

} // namespace

std::vector<FacilityRow> updater_facility_rows()
{
    return {
        {"updater|check", check},
        {"updater|download_and_install", download_and_install},
        {"process|restart", restart},
    };
}

} // namespace ruvo
