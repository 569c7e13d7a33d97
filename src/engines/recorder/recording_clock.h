#pragma once
// The time a recording has run: the finished stretches between start or resume and
// pause, plus the stretch running now. One clock per recording, shared by the
// recording, its sound tracks and the clock's tick. Lock `mutex` around every use; it
// is always taken after the recorder's own lock, never before.

#include <chrono>
#include <mutex>
#include <optional>

namespace ruvo
{

struct RecordingClock {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::optional<Clock::time_point> running_since;
    Clock::duration accumulated{};

    // The calls below expect `mutex` held.
    // Starts a stretch unless one runs.
    void start(Clock::time_point now);
    // Ends the running stretch, if any, adding it to the accumulated time.
    void stop(Clock::time_point now);
    bool running() const { return running_since.has_value(); }
    // The recorded time in seconds at `now`.
    double recorded_seconds(Clock::time_point now) const;
};

} // namespace ruvo
