#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"
#include "picture/rgba_view.h"

namespace ruvo
{

// An 8-bit RGBA PNG file (colour type 6) of the picture without a resolution chunk, also
// when every pixel is opaque. Deflate level 3, each row unfiltered or Up-filtered.
// Throws EngineError::Message with the codec's text when it cannot be encoded.
std::string encode_png(const RgbaView& picture);

// A PNG file of an 8- or 16-bit picture in its own layout (grey, grey with alpha, RGB
// or RGBA at its own depth): deflate at zlib's default level 6 with the filter chosen
// row by row. The EXIF block (starting with its TIFF header) goes into an eXIf chunk.
// Throws EngineError::Message with the codec's text.
std::string encode_png(const Picture& picture, std::optional<std::string_view> exif);

// The same pixels in the smallest form of PNG found for them: grey when every pixel is
// grey (without alpha when every pixel is opaque too), and for grey of few levels a
// palette of them when that writes fewer bytes. Otherwise as encode_png above.
std::string encode_smallest_png(const Picture& picture, std::optional<std::string_view> exif);

} // namespace ruvo
