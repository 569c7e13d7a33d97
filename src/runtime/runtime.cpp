#include "runtime/runtime.h"

#include "runtime/processors.h"

namespace ruvo
{

// Blocking work is bounded by the callers (the job limit, the windows' requests),
// so the cap is only a guard against runaway thread creation.
Runtime::Runtime() : tasks_(usable_processors(), 256), blocking_(0, 512) {}

Runtime& runtime()
{
    static Runtime* const instance = new Runtime();
    return *instance;
}

} // namespace ruvo
