#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"
#include "picture/rgba_view.h"

namespace ruvo
{

// An 8-bit RGBA PNG file (colour type 6) of the picture, with libpng's default
// compression and without a resolution chunk.
// Throws EngineError::Message with the codec's text when it cannot be encoded.
std::string encode_png(const RgbaView& picture);

// A PNG file of an 8- or 16-bit picture in its own layout (grey, grey with alpha, RGB
// or RGBA at its own depth), written for speed: deflate level 1 with the filter chosen
// row by row. The EXIF block (starting with its TIFF header) goes into an eXIf chunk.
// Throws EngineError::Message with the codec's text.
std::string encode_png(const Picture& picture, std::optional<std::string_view> exif);

} // namespace ruvo
