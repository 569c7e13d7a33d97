#pragma once
// The watermark an image job puts on every output picture: a line of text drawn with
// an installed font (with a soft shadow), or a logo picture, blended into a corner or
// the centre. It is the last step before encoding.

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

} // namespace ruvo
