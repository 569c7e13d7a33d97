#include "engines/image/background_removal.h"

#include "core/error.h"

namespace ruvo
{

Picture remove_background(OnnxModel&, Picture)
{
    throw EngineError::message(std::string(kBackgroundRemovalFailed) + "not written yet");
}

} // namespace ruvo
