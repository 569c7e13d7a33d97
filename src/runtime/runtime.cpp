#include "runtime/runtime.h"

#include <thread>

namespace ruvo
{

unsigned logical_processors()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

// Blocking work is bounded by the callers (the job limit, the windows' requests),
// so the cap is only a guard against runaway thread creation.
Runtime::Runtime() : tasks_(logical_processors(), 256), blocking_(0, 512) {}

Runtime& runtime()
{
    static Runtime* const instance = new Runtime();
    return *instance;
}

} // namespace ruvo
