#pragma once

#include <string>

#include "picture/rgba_view.h"

namespace ruvo
{

// An 8-bit RGBA PNG file (colour type 6) of the picture, without a resolution chunk.
// Throws EngineError::Message with the codec's text when it cannot be encoded.
std::string encode_png(const RgbaView& picture);

} // namespace ruvo
