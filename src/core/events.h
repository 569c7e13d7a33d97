#pragma once
// How the native side sends named events to the pages. The desktop shell sends
// them into its windows, the headless harness writes them out; both implement this.
// Implementations may be called from any thread, and must not block for long:
// callers hold no lock while they emit, but they may be a job's worker.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Holds events back until it is opened, then sends them in the order they came and
// lets every later one straight through. The events of new jobs wait in one until the
// reply that names the jobs has gone out: a client must learn a job's id before it
// hears of the job, or it drops the job's events as a stranger's.
class EventGate
{
  public:
    // Must not throw: an event it failed on would keep the gate shut.
    using SendFn = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

    explicit EventGate(SendFn send) : send_(std::move(send)) {}
    EventGate(const EventGate&) = delete;
    EventGate& operator=(const EventGate&) = delete;

    void emit(std::string_view event, const nlohmann::ordered_json& payload)
    {
        {
            std::lock_guard lock(mutex_);
            if (!open_) {
                held_.emplace_back(std::string(event), payload);
                return;
            }
        }
        send_(event, payload);
    }

    // Called once. The held events are sent without the lock held; one that comes
    // meanwhile joins the queue, so it still goes after them.
    void open()
    {
        for (;;) {
            std::vector<std::pair<std::string, nlohmann::ordered_json>> batch;
            {
                std::lock_guard lock(mutex_);
                if (held_.empty()) {
                    open_ = true;
                    return;
                }
                batch.swap(held_);
            }
            for (const auto& [event, payload] : batch)
                send_(event, payload);
        }
    }

  private:
    SendFn send_;
    std::mutex mutex_;
    bool open_ = false;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> held_;
};

} // namespace ruvo
