#pragma once

#include <string>

#include "picture/rgba_view.h"

namespace ruvo
{

// A baseline JPEG file of the picture's colour (alpha is dropped): YCbCr without
// chroma subsampling, the standard Huffman tables, a JFIF header with a 1:1 aspect
// ratio and no resolution unit. Quality 1 to 100 scales the standard tables.
// Throws EngineError::Message with the codec's text when the picture cannot be
// encoded (a side of 0 or above 65,500 pixels).
std::string encode_jpeg(const RgbaView& picture, int quality);

} // namespace ruvo
