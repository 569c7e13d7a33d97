/*
 * Answers the page's "plugin:" calls without a desktop. A call is split into facility and
 * operation, checked against the known set and the grant table, and then answered from a queue or
 * noted in one of three record lists. Tests fill the dialog queue beforehand and read the records
 * afterwards; one mutex guards the queue and the records, as calls can come from several
 * connection threads.
 */
#include "harness/shell_stand_in.h"

#include <algorithm>
#include <array>

#include "config/security.h"

namespace ruvo::harness
{
namespace
{

constexpr std::array window_operations = {"show",       "hide",  "set_focus",      "minimize",
                                          "unminimize", "close", "start_dragging", "set_theme"};

nlohmann::json record(std::string_view label, std::string_view name, const nlohmann::json& args)
{
    return {{"label", label}, {"cmd", name}, {"args", args}};
}

} // namespace

std::optional<Reply> ShellStandIn::call(std::string_view label, std::string_view name, const nlohmann::json& args)
{
    constexpr std::string_view prefix = "plugin:";
    // "plugin:dialog|open" loses its 7-character prefix, and the bar at index 6 of the rest splits
    // it into "dialog" and "open".
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view facility = rest.substr(0, bar);
    const std::string_view operation = rest.substr(bar + 1);

    const bool known = (facility == "dialog" && operation == "open") ||
                       (facility == "opener" && (operation == "open_url" || operation == "reveal_item_in_dir")) ||
                       (facility == "app" && operation == "version") ||
                       (facility == "window" && std::find(window_operations.begin(), window_operations.end(),
                                                          operation) != window_operations.end());
    // Tested before the grant, so an unknown name goes back to the caller for the dispatcher
    // instead of failing as not allowed.
    if (!known) return std::nullopt;
    if (!facility_command_granted(name, label))
        return Reply::failure("Command " + std::string(name) + " not allowed by ACL");

    std::lock_guard lock(mutex_);
    if (facility == "dialog") {
        // Recorded before the answer is chosen, so a cancelled dialog appears in the records too.
        dialogs_.push_back({{"label", label}, {"options", args.value("options", nlohmann::json::object())}});
        if (dialog_answers_.empty()) return Reply::success(nullptr);
        auto answer = std::move(dialog_answers_.front());
        // Each queued answer serves one dialog, in the order they were queued.
        dialog_answers_.pop_front();
        return Reply::success(answer);
    }
    if (facility == "app") return Reply::success(version_);
    if (facility == "opener") {
        if (operation == "open_url") {
            const auto url = args.value("url", std::string());
            // Returns before the recording below, so a refused address never shows up as opened.
            if (!opener_url_allowed(url)) return Reply::failure("Not allowed to open url " + url);
        }
        opened_.push_back(record(label, name, args));
        return Reply::success(nullptr);
    }
    // Only window operations get this far.
    windows_.push_back(record(label, name, args));
    return Reply::success(nullptr);
}

void ShellStandIn::queue_dialog_answer(nlohmann::json answer)
{
    std::lock_guard lock(mutex_);
    dialog_answers_.push_back(std::move(answer));
}

nlohmann::json ShellStandIn::calls() const
{
    std::lock_guard lock(mutex_);
    // Copies the lists while the lock is held, so the result does not change with later calls.
    return {{"dialogs", dialogs_}, {"opened", opened_}, {"windows", windows_}};
}

} // namespace ruvo::harness
