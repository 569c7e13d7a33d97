#pragma once
// Pictures made and judged by programs other than ours (ImageMagick, libheif's and
// libavif's tools, libwebp's, poppler's), so the image engine is tried on real files.

#include <filesystem>
#include <string>
#include <vector>

#include "support/tools.h"

namespace ruvo::testing
{

// `convert` with the arguments, the last one being the picture to write.
std::filesystem::path magick(const std::vector<std::string>& args);

// ImageMagick's `identify -format` of one picture (the first frame).
std::string identify(const std::filesystem::path& picture, const std::string& format);

// The alpha channel of a picture of any format ImageMagick or avifdec reads: "min max"
// of its alpha as 0..255 (an opaque picture gives "255 255").
std::string alpha_range(const std::filesystem::path& picture);

// The lightest grey level, 0 to 1, inside `crop` ("WxH+X+Y") of the picture.
double brightest_in(const std::filesystem::path& picture, const std::string& crop);
// The darkest grey level, 0 to 1, inside `crop` of the picture.
double darkest_in(const std::filesystem::path& picture, const std::string& crop);

// JPEG bytes with an EXIF block (little-endian, one directory) holding only the
// orientation `value`, put right after the start-of-image marker.
std::string with_exif_orientation(const std::string& jpeg, unsigned value);

} // namespace ruvo::testing
