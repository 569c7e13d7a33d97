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
};

} // namespace ruvo
