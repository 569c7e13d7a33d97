#pragma once

#include <functional>
#include <stop_token>
#include <utility>

namespace ruvo
{

// Progress of a job's work as a fraction from 0 to 1.
using ProgressFn = std::function<void(double)>;
// Answers true once the work's job has been cancelled.
using CancelFn = std::function<bool()>;

// The CancelFn of work that a stop token ends: what blocking steps poll.
inline CancelFn token_cancelled_fn(std::stop_token stop)
{
    return [stop = std::move(stop)] { return stop.stop_requested(); };
}

} // namespace ruvo
