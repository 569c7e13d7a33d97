/*
 * Ends an operation that cannot run with an error naming it.
 */
#include "engines/pdf/ops/run.h"

namespace ruvo
{

void throw_not_available(std::string_view op)
{
    throw EngineError::message("\"" + std::string(op) + "\" is not available in this version yet");
}

} // namespace ruvo
