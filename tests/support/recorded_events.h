#pragma once
// An event sink that keeps what was sent to every window, one line per event: by default
// "{event} {payload}", or as the test's own line maker writes it.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/events.h"

namespace ruvo::testing
{

class RecordedEvents final : public EventSink
{
  public:
    using LineMaker = std::function<std::string(std::string_view event, const nlohmann::ordered_json& payload)>;

    RecordedEvents()
        : line_maker_([](std::string_view event, const nlohmann::ordered_json& payload) {
              return std::string(event) + " " + payload.dump();
          })
    {
    }
    explicit RecordedEvents(LineMaker line_maker) : line_maker_(std::move(line_maker)) {}

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        std::string line = line_maker_(event, payload);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    LineMaker line_maker_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace ruvo::testing
