#include "engines/image/upscale.h"

#include "core/error.h"

namespace ruvo
{

std::vector<std::uint32_t> tile_origins(std::uint32_t)
{
    return {0};
}

Picture upscale_image(OnnxModel&, Picture, std::uint8_t)
{
    throw EngineError::message(std::string(kUpscaleFailed) + "not written yet");
}

} // namespace ruvo
