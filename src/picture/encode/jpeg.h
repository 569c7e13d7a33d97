#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"
#include "picture/rgba_view.h"

namespace ruvo
{

// A baseline JPEG file of the picture's colour (alpha is dropped): YCbCr without
// chroma subsampling (rendered pages keep coloured text sharp), Huffman tables
// optimised for the picture, a JFIF header with a 1:1 aspect ratio and no resolution
// unit. Quality 1 to 100 scales the standard quantisation tables.
// Throws EngineError::Message with the codec's text when the picture cannot be
// encoded (a side of 0 or above 65,500 pixels).
std::string encode_jpeg(const RgbaView& picture, int quality);

// The same for an 8-bit grey (written as one grey component), RGB or RGBA picture, except that below quality 90 colour
// is subsampled 4:2:0 as in libjpeg's defaults, with an EXIF block (starting with its TIFF header) in an APP1 segment
// after the JFIF one when given. A block too long for one segment (above 65,527 bytes) is refused with the codec's
// text.
std::string encode_jpeg(const Picture& picture, int quality, std::optional<std::string_view> exif);

// The same picture as encode_jpeg(picture, quality, std::nullopt), decoding to the same
// pixels, in whichever layout of its scans is smallest: baseline, or progressive (as
// PDF's DCTDecode reads it), either libjpeg's standard progression or frequency bands
// alone. None when it would not be below `worth_below` bytes. A large picture is first
// estimated from a sample of its rows: not encoded at all when that shows its JPEG far
// above `worth_below`, and encoded once, straight in the layout the sample shows clearly
// smallest, when one is. Otherwise the picture is encoded once as baseline; the
// progressive layouts are tried only when that is below twice `worth_below`, and reuse
// the baseline's coefficients.
std::optional<std::string> encode_smallest_jpeg(const Picture& picture, int quality,
                                                std::size_t worth_below = std::numeric_limits<std::size_t>::max());

} // namespace ruvo
