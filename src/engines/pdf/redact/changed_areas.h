#pragma once
// Where two pictures of one page differ: how the redaction finds the places a drawing
// draws that the text layer cannot tell it, by drawing the page with and without it.

#include <cstdint>
#include <vector>

#include "engines/pdf/redact/pixel_rect.h"
#include "picture/picture.h"

namespace ruvo
{

// One rectangle for each group of pixels in which the two 8-bit RGBA pictures of the
// same size differ (pixels with at most twice `padding` others between them, across or
// down, are one group), grown by `padding` on every side and clamped to the picture;
// in the order of the groups' first pixels, row by row.
std::vector<PixelRect> changed_areas(const Picture& before, const Picture& after, std::uint32_t padding);

} // namespace ruvo
