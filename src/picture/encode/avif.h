#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"

namespace ruvo
{

// An 8-bit AVIF file of an 8-bit RGB or RGBA picture: full-resolution chroma
// (YUV 4:4:4), encoder speed 6 on all processors, colour and alpha both quantised for quality 1 to 100,
// the EXIF block (starting with its TIFF header) as the file's EXIF item. Throws
// EngineError::Message with libavif's text when it cannot be encoded.
std::string encode_avif(const Picture& picture, int quality, std::optional<std::string_view> exif);

// The AV1 quantizer (0 best, 63 worst) for a quality of 0 to 100: the scale later
// libavif versions use for their own quality setting, so the results match theirs.
int avif_quantizer(int quality);

} // namespace ruvo
