#pragma once
// The settings of turning every page of a PDF into a picture file.

#include <cstdint>

namespace ruvo
{

enum class PageImageFormat { png, jpg };

struct ToImagesOptions {
    PageImageFormat format = PageImageFormat::png;
    // Rendering resolution in dots per inch; the options check accepts 36 to 600.
    std::uint32_t dpi = 150;
    // The share of the pages to draw when several processes draw one document at once:
    // part `part` (from 0) of `parts` runs of consecutive pages as equal as can be.
    std::uint32_t part = 0;
    std::uint32_t parts = 1;
};

} // namespace ruvo
