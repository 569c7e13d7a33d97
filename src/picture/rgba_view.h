#pragma once

#include <cstddef>
#include <cstdint>

namespace ruvo
{

// A borrowed picture of 8-bit red, green, blue and alpha, rows top to bottom, each
// row `stride` bytes apart (at least width × 4). The pixels belong to someone else.
struct RgbaView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;

    const std::uint8_t* row(std::uint32_t y) const noexcept { return pixels + static_cast<std::size_t>(y) * stride; }
};

} // namespace ruvo
