#pragma once
// How the native side sends named events to the pages. The desktop shell sends
// them into its windows, the headless harness writes them out; both implement this.
// Implementations may be called from any thread, and must not block for long:
// callers hold no lock while they emit, but they may be a job's worker.

#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo
{

class EventSink
{
  public:
    virtual ~EventSink() = default;
    // To every window of the application.
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    // To the window with that label only ("main" for app://intent).
    virtual void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

// Sends nowhere: for code that runs before a window exists, and for tests that do not listen.
class NoEvents final : public EventSink
{
  public:
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
    void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
};

} // namespace ruvo
