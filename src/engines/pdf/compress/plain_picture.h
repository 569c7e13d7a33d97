#pragma once
// Pictures whose stored data is simple enough to decode without PDFium: Flate or no
// filter, PNG predictors or none, grey, RGB or a palette of either, no decode array.
// Decoding these on any thread leaves PDFium (one thread at a time) only the others.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engines/pdf/compress/recompress_flate.h"
#include "picture/picture.h"

namespace ruvo
{

struct PlainPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 1; // of the stored samples: 1 (grey or palette index) or 3 (RGB)
    int bits = 8;       // per component: 1, 2, 4 or 8 (palette indices), 1 or 8 (grey), 8 (RGB)
    // With a palette: its colours, `palette_components` bytes (1 grey, 3 RGB) each.
    std::optional<std::string> palette;
    int palette_components = 3;
    bool flate = true;
    std::optional<PngRows> predicted;
    friend bool operator==(const PlainPicture&, const PlainPicture&) = default;
};

// The bytes a picture's decoded pixels take; for sizing the work in flight.
std::uint64_t decoded_bytes(const PlainPicture& plain);

// The colours of the stored (still encoded) `raw` data as PDFium would decode them:
// Grey8 for grey pictures and palettes of grey colours only, Rgb8 for the rest; none
// when the data does not decode whole (PDFium then decides).
std::optional<Picture> decode_plain_picture(std::string_view raw, const PlainPicture& plain);

} // namespace ruvo
