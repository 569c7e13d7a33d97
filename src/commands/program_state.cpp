/*
 * Reaches the screen engines by cross-cast, null without them.
 */
#include "commands/program_state.h"

namespace ruvo
{

ScreenEngines* screen_engines_of(AppState& app)
{
    return dynamic_cast<ScreenEngines*>(&app);
}

} // namespace ruvo
