#pragma once
// A rectangle of the desktop in physical pixels: the virtual screen's coordinates,
// so x and y are negative on monitors left of or above the primary one.

#include <cstdint>
#include <optional>

namespace ruvo
{

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// The common part of two rectangles, or none when they do not overlap (touching
// edges are no overlap).
std::optional<ScreenRect> intersect(const ScreenRect& a, const ScreenRect& b);

} // namespace ruvo
