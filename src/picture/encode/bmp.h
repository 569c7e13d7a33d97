#pragma once

#include <string>

#include "picture/picture.h"

namespace ruvo
{

// A 24-bit uncompressed BMP file (BITMAPINFOHEADER, rows bottom to top, 96 pixels per
// inch) of an 8-bit RGB picture. Throws EngineError::Message when the picture is too
// large for the format's 32-bit sizes.
std::string encode_bmp(const Picture& picture);

} // namespace ruvo
