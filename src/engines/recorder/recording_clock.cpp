/*
 * Adds up recorded time: running_since marks the open stretch and accumulated holds the closed
 * ones, so a repeated start or stop changes nothing.
 */
#include "engines/recorder/recording_clock.h"

namespace ruvo
{

void RecordingClock::start(Clock::time_point now)
{
    if (!running_since) running_since = now;
}

void RecordingClock::stop(Clock::time_point now)
{
    if (!running_since) return;
    accumulated += now - *running_since;
    running_since.reset();
}

double RecordingClock::recorded_seconds(Clock::time_point now) const
{
    auto total = accumulated;
    if (running_since) total += now - *running_since;
    return std::chrono::duration<double>(total).count();
}

} // namespace ruvo
