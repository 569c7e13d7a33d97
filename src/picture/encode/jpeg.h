#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"
#include "picture/rgba_view.h"

namespace ruvo
{

// A baseline JPEG file of the picture's colour (alpha is dropped): YCbCr without
// chroma subsampling, the standard Huffman tables, a JFIF header with a 1:1 aspect
// ratio and no resolution unit. Quality 1 to 100 scales the standard tables.
// Throws EngineError::Message with the codec's text when the picture cannot be
// encoded (a side of 0 or above 65,500 pixels).
std::string encode_jpeg(const RgbaView& picture, int quality);

// How the colour (Cb and Cr) of a JPEG is sampled: at every pixel, or at one pixel in
// four (2 × 2), which costs little to the eye at ordinary qualities and saves much.
enum class JpegChroma { Full, Halved };

// The same for an 8-bit grey (written as one grey component), RGB or RGBA picture, with an EXIF block (starting with
// its TIFF header) in an APP1 segment after the JFIF one when given. A block too long for one segment (above 65,527
// bytes) is refused with the codec's text.
std::string encode_jpeg(const Picture& picture, int quality, std::optional<std::string_view> exif,
                        JpegChroma chroma = JpegChroma::Full);

} // namespace ruvo
