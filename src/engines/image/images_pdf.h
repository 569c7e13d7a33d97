#pragma once
// A minimal PDF 1.4 file in which every page shows one JPEG that fills it, at 96 pixels
// per inch, written by hand byte for byte (no PDF library is involved).

#include <cstdint>
#include <span>
#include <string>

namespace ruvo
{

struct PdfPagePicture {
    std::string jpeg; // baseline 8-bit RGB JPEG bytes, copied into the file unchanged
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The whole file; an empty list gives a valid file without pages. Never fails.
std::string write_images_pdf(std::span<const PdfPagePicture> pages);

} // namespace ruvo
