#pragma once
// What a picture format's decoder holds beside the picture it hands over, at its peak
// while it decodes, so that the work on a picture can be planned before it starts.

#include <cstdint>

#include "picture/decode/picture_format.h"

namespace ruvo
{

// Bytes per pixel held beside a decoded picture of four channels at `sample_bytes` a
// sample (1, or 2 for pictures deeper than 8 bits). Zero for the formats whose decoders
// write straight into the picture or hold no more than a few rows.
std::uint64_t decoder_bytes_per_pixel(PictureFormat format, std::uint32_t sample_bytes);

} // namespace ruvo
