#pragma once
// The device-independent bitmap inside BMP files and icon entries: an info header,
// optional colour masks and palette, then the rows.

#include <optional>

#include "picture/decode/codecs.h"

namespace ruvo
{

struct DibSource {
    // From the info header to the end of the file or icon entry.
    Bytes dib;
    // Where the rows begin, counted from the info header; nothing when they follow
    // the palette directly (icons).
    std::optional<std::uint64_t> pixels_at;
    // An icon's bitmap: its height counts the AND mask too, which gives the alpha of
    // bitmaps without an alpha channel.
    bool icon = false;
    const char* format = "BMP";
};

// → Rgb8, or Rgba8 when the bitmap has alpha (always for icons).
Picture read_dib(const DibSource& source);

} // namespace ruvo
