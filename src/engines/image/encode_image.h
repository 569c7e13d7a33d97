#pragma once
// Turning a finished picture into the bytes of one output file of the chosen format.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

// The bytes of the output in options.format. The background colour is read first, for
// every format. jpg, bmp and pdf are flattened onto it; png, webp, avif, tiff and ico
// keep transparency; `exif` (an EXIF block starting "II" or "MM") goes into jpg, png and
// avif outputs and is ignored by the others. A picture whose every pixel is grey becomes
// a grey jpg, and a png in the smallest lossless form (see encode_smallest_png). Throws EngineError::Message with the
// codec's text when the picture cannot be encoded (an icon larger than 256 a side).
std::string encode_image(const Picture& picture, const std::optional<std::string>& exif, const ImageOptions& options);

// The picture in `layout`: itself when it has it already, else a converted copy kept
// in `holder`, so each output converts at most once.
const Picture& picture_in_layout(const Picture& picture, PixelLayout layout, std::optional<Picture>& holder);

// An 8-bit RGB picture of the same size: a picture without alpha converted, one with
// alpha composited over `background` as (c × a + b × (255 − a) + 127) / 255.
Picture flatten_on_background(const Picture& picture, std::array<std::uint8_t, 3> background);

// A baseline JPEG of an 8-bit RGB picture at quality 1 to 100, with the EXIF block in an
// APP1 segment when one is given. Throws EngineError::Message with the codec's text.
std::string encode_jpeg_bytes(const Picture& rgb, int quality, const std::optional<std::string>& exif);

} // namespace ruvo
