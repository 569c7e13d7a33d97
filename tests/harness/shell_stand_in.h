#pragma once
// The desktop shell's own facilities as the page calls them ("plugin:dialog|open",
// "plugin:opener|open_url", ...), without a desktop: file dialogs are answered from
// a queue the test fills, and what would open a page, a folder or move a window is
// only recorded, so a test can check it. The shell's grant table and opener URL scope
// apply. Also holds the asset scope: the files the page may load.

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "config/asset_scope.h"

namespace ruvo::harness
{

class ShellStandIn
{
  public:
    explicit ShellStandIn(std::string version) : version_(std::move(version)) {}

    // The answer of one call from the window `label`; nothing when `name` is none of
    // the facilities here (the caller then hands it to the dispatcher).
    std::optional<Reply> call(std::string_view label, std::string_view name, const nlohmann::json& args);

    // The answer of the next file dialog (a path, a list of paths or null for
    // cancelled). A dialog with no queued answer is cancelled.
    void queue_dialog_answer(nlohmann::json answer);

    void allow_asset(const std::filesystem::path& path) { assets_.allow_file(path); }
    const AssetScope& asset_scope() const { return assets_; }

    // {"dialogs": [{label, options}], "opened": [{label, cmd, args}], "windows": [{label, cmd, args}]}
    nlohmann::json calls() const;

  private:
    std::string version_;
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> dialog_answers_;
    nlohmann::json dialogs_ = nlohmann::json::array();
    nlohmann::json opened_ = nlohmann::json::array();
    nlohmann::json windows_ = nlohmann::json::array();
    AssetScope assets_;
};

} // namespace ruvo::harness
