#pragma once
// Finding the EXIF block inside the containers that carry one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "picture/picture.h"

namespace ruvo
{

// The TIFF-structured block of a JPEG APP1 segment that begins "Exif\0\0"; nothing for
// other APP1 segments (XMP) or a block that does not start with "II" or "MM".
std::optional<std::string> exif_from_app1(std::span<const std::uint8_t> segment);

// The block of a PNG eXIf or WebP EXIF chunk, which should start straight with "II" or
// "MM" but is sometimes written with the JPEG "Exif\0\0" prefix; nothing when neither.
std::optional<std::string> exif_from_chunk(std::span<const std::uint8_t> chunk);

// The orientation the block records; Normal when it records none or cannot be read.
Orientation orientation_of_exif(std::string_view block);

} // namespace ruvo
