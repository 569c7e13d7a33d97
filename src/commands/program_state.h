#pragma once
// The state the program's setup makes (app/setup.h): the managed states, and beside
// them the engines that work on the screen, which the states below the engines
// cannot hold. The dispatcher hands both to each command.

#include <memory>

#include "engines/capture/capture_engine.h"
#include "engines/recorder/recording_session.h"
#include "state/app_state.h"

namespace ruvo
{

struct ScreenEngines {
    // The screen capture with its preview card: only where the program has windows
    // to show it in.
    std::shared_ptr<CaptureEngine> capture;
    // The screen recorder: one recording at a time.
    std::shared_ptr<Recorder> recorder;
};

struct ProgramState : AppState, ScreenEngines {
};

} // namespace ruvo
