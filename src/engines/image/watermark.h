#pragma once
// The watermark an image job puts on every output picture: a line of text drawn with
// an installed font (with a soft shadow), or a logo picture, blended into a corner or
// the centre. It is the last step before encoding.

#include <cstdint>

#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

// The picture as 8-bit RGBA with the mark blended in. Only the part of the mark that
// lands on the picture is ever made, however large the whole mark would be. Throws
// EngineError: parse_color's error for a bad colour; Message "no font found for
// the watermark" or "no installed font can draw this watermark text"; Io when a font
// file exists but cannot be read; Unsupported "watermark image: ..." when the logo
// cannot be read.
Picture apply_watermark(Picture picture, const Watermark& mark);

// The most memory drawing a logo mark holds beside the picture it is drawn on: the logo
// decoded (four channels, `sample_bytes` a sample) and the scaled mark made from it.
std::uint64_t logo_mark_work_bytes(std::uint32_t picture_width, std::uint32_t picture_height, std::uint64_t logo_width,
                                   std::uint64_t logo_height, std::uint32_t sample_bytes, const WatermarkImage& mark);

} // namespace ruvo
