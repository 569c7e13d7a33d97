#pragma once

#include <functional>
#include <string>

#include "core/error.h"

namespace ruvo::testing
{

// The display text of the EngineError the body throws, or "" when it throws none.
inline std::string error_text(const std::function<void()>& body)
{
    try {
        body();
    } catch (const EngineError& error) {
        return error.what();
    }
    return "";
}

} // namespace ruvo::testing
