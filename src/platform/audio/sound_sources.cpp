#include "platform/audio/sound_sources.h"

#include "core/error.h"

namespace ruvo
{

std::vector<SoundSource> list_sound_sources()
{
    throw EngineError::message("the sound server cannot be reached in this build yet");
}

std::string default_output_monitor()
{
    throw EngineError::message("no speakers or headphones found for system audio");
}

} // namespace ruvo
