#pragma once

#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace ruvo
{

// An icon file holding one entry, the 8-bit RGBA picture stored as PNG. The format
// takes 1 to 256 pixels a side: a larger picture is refused with EngineError::Message
// "the image width must be `1..=256`, got {w}" (or the same for its height).
std::string encode_ico(const Picture& picture);

// The size check encode_ico makes, for callers that want it before converting a
// picture that may be far too large.
void check_icon_size(std::uint32_t width, std::uint32_t height);

} // namespace ruvo
