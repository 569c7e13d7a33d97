#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"

namespace ruvo
{

// A lossy WebP file of an 8-bit RGB or RGBA picture: libwebp's default preset with the
// quality factor 1 to 100; an RGBA picture keeps its alpha. Throws
// EngineError::Message with libwebp's error when it cannot be encoded (a side above
// 16,383 pixels). An EXIF block (starting with its TIFF header) goes into the file's
// EXIF chunk when given.
std::string encode_webp(const Picture& picture, int quality, std::optional<std::string_view> exif);

} // namespace ruvo
