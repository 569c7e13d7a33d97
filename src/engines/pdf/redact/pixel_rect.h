#pragma once

#include <cstdint>

namespace ruvo
{

// Pixels [left, right) × [top, bottom) of a rendered page, rows from the top.
struct PixelRect {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    bool empty() const noexcept { return left >= right || top >= bottom; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace ruvo
