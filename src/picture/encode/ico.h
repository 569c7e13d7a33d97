#pragma once

#include <string>

#include "picture/picture.h"

namespace ruvo
{

// An icon file holding one entry, the 8-bit RGBA picture stored as PNG. The format
// takes 1 to 256 pixels a side: a larger picture is refused with EngineError::Message
// "the image width must be `1..=256`, got {w}" (or the same for its height).
std::string encode_ico(const Picture& picture);

} // namespace ruvo
