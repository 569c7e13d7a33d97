#pragma once

#include <string>

#include "picture/picture.h"

namespace ruvo
{

// A lossy WebP file of an 8-bit RGB or RGBA picture: libwebp's default preset with the
// quality factor 1 to 100; an RGBA picture keeps its alpha. Throws
// EngineError::Message with libwebp's error when it cannot be encoded (a side above
// 16,383 pixels).
std::string encode_webp(const Picture& picture, int quality);

} // namespace ruvo
