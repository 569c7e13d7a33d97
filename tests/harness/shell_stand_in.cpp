#include "harness/shell_stand_in.h"

#include <algorithm>
#include <array>

namespace ruvo::harness
{
namespace
{

constexpr std::array window_operations = {"show",       "hide",  "set_focus",     "minimize",
                                          "unminimize", "close", "start_dragging"};

// Only these schemes leave the program through the opener.
bool url_in_scope(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

nlohmann::json record(std::string_view label, std::string_view name, const nlohmann::json& args)
{
    return {{"label", label}, {"cmd", name}, {"args", args}};
}

// The path in canonical form when it exists, else as given made absolute and tidy,
// so that "a/../b" and "b" are the same entry of the scope.
std::filesystem::path scope_key(const std::filesystem::path& path)
{
    std::error_code error;
    auto key = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : key;
}

} // namespace

bool window_is_granted(std::string_view label)
{
    return label == "main" || label == "preview" || label == "recbar" || (label.substr(0, 8) == "overlay-");
}

std::optional<Reply> ShellStandIn::call(std::string_view label, std::string_view name, const nlohmann::json& args)
{
    constexpr std::string_view prefix = "plugin:";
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
    if (!known) return std::nullopt;
    if (!window_is_granted(label)) return Reply::failure("Command " + std::string(name) + " not allowed by ACL");

    std::lock_guard lock(mutex_);
    if (facility == "dialog") {
        dialogs_.push_back({{"label", label}, {"options", args.value("options", nlohmann::json::object())}});
        if (dialog_answers_.empty()) return Reply::success(nullptr);
        auto answer = std::move(dialog_answers_.front());
        dialog_answers_.pop_front();
        return Reply::success(answer);
    }
    if (facility == "app") return Reply::success(version_);
    if (facility == "opener") {
        if (operation == "open_url") {
            const auto url = args.value("url", std::string());
            if (!url_in_scope(url)) return Reply::failure("Not allowed to open url " + url);
        }
        opened_.push_back(record(label, name, args));
        return Reply::success(nullptr);
    }
    windows_.push_back(record(label, name, args));
    return Reply::success(nullptr);
}

void ShellStandIn::queue_dialog_answer(nlohmann::json answer)
{
    std::lock_guard lock(mutex_);
    dialog_answers_.push_back(std::move(answer));
}

void ShellStandIn::allow_asset(const std::filesystem::path& path)
{
    std::lock_guard lock(mutex_);
    assets_.insert(scope_key(path));
}

bool ShellStandIn::asset_allowed(const std::filesystem::path& path) const
{
    const auto key = scope_key(path);
    std::lock_guard lock(mutex_);
    return assets_.count(key) > 0;
}

nlohmann::json ShellStandIn::calls() const
{
    std::lock_guard lock(mutex_);
    return {{"dialogs", dialogs_}, {"opened", opened_}, {"windows", windows_}};
}

} // namespace ruvo::harness
