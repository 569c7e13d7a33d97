#pragma once
// Cutting a selection out of a frozen monitor picture, and reading one of its pixels.
// Both read the picture file the capture wrote when it started; both are blocking.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engines/capture/capture_records.h"
#include "picture/picture.h"

namespace ruvo
{

// The part of a selection that lies on a picture, in its pixels.
struct PixelArea {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelArea&) const = default;
};

// The selection clipped to a picture of that size (64-bit sums, so nothing wraps);
// none when nothing of it is left.
std::optional<PixelArea> clip_selection(const Rect& rect, std::uint32_t width, std::uint32_t height);

// A picture file as 8-bit RGBA; EngineError::Message "screen capture failed: {}"
// when it cannot be read.
Picture load_capture_picture(const std::filesystem::path& path);

// The clipped selection of the picture as 8-bit RGBA. EngineError::InvalidOptions
// "the selected area is empty" when nothing is left of it.
Picture crop_region(const std::filesystem::path& picture, const Rect& rect);

// The colour of pixel (x, y) as "#RRGGBB" (upper-case, alpha left out).
// EngineError::InvalidOptions "outside the screen" for a pixel off the picture.
std::string pick_color(const std::filesystem::path& picture, std::uint32_t x, std::uint32_t y);

} // namespace ruvo
