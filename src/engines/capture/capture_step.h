#pragma once
// One step of a capture that reaches the desktop or the picture files.

#include <string>

#include "core/error.h"

namespace ruvo
{

// Runs the step and gives what it gives. Failures of the desktop and of the picture
// files read the same to the user: an EngineError becomes EngineError::Message
// "screen capture failed: {error}".
template <typename Step> auto capture_step(Step step)
{
    try {
        return step();
    } catch (const EngineError& error) {
        throw EngineError::message("screen capture failed: " + std::string(error.what()));
    }
}

} // namespace ruvo
