#pragma once
// An intent asks the main window to open one screen of the interface, optionally with
// a file to edit there. It waits in PendingIntent until the interface takes it.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ruvo
{

struct Intent {
    std::string route;
    std::optional<std::filesystem::path> edit;
};

class PendingIntent
{
  public:
    // A new intent replaces one that was not taken yet.
    void put(Intent intent);
    std::optional<Intent> take();

  private:
    std::mutex mutex_;
    std::optional<Intent> intent_;
};

// {"route", "edit"} in this order; "edit" is null when there is no file. A path that
// is not UTF-8 is kept as it is: the command's reply refuses it as it refuses such a
// path in any result.
nlohmann::ordered_json intent_json(const Intent& intent);

// The `take_intent` command: the pending intent (now cleared), or null.
nlohmann::ordered_json take_intent(PendingIntent& pending);

} // namespace ruvo
