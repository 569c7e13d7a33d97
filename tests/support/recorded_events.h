#pragma once
// An event sink that keeps what was sent to every window, as "{event} {payload}" lines.

#include <mutex>
#include <string>
#include <vector>

#include "core/events.h"

namespace ruvo::testing
{

class RecordedEvents final : public EventSink
{
  public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(event) + " " + payload.dump());
    }
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace ruvo::testing
