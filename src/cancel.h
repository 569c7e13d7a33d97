#pragma once

#include <functional>

namespace ruvo {

// Progress of a job's work as a fraction from 0 to 1.
using ProgressFn = std::function<void(double)>;
// Answers true once the work's job has been cancelled.
using CancelFn = std::function<bool()>;

}  // namespace ruvo
