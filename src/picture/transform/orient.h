#pragma once
// Exact pixel moves: quarter turns, mirrors and cut-outs, in any layout, without
// interpolation. Each makes one copy of the pixels.

#include <cstdint>

#include "picture/picture.h"

namespace ruvo
{

Picture rotate90(const Picture& picture); // a quarter turn clockwise
Picture rotate180(const Picture& picture);
Picture rotate270(const Picture& picture);       // a quarter turn anticlockwise
Picture flip_horizontal(const Picture& picture); // left to right
Picture flip_vertical(const Picture& picture);   // top to bottom

// The picture turned upright as its file's orientation asks (Normal moves it through).
Picture apply_orientation(Picture picture, Orientation orientation);

// A copy of the rectangle; the caller keeps it inside the picture and non-empty.
Picture crop_picture(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height);

} // namespace ruvo
