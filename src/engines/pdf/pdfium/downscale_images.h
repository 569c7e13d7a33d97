#pragma once
// Shrinking the pictures of a PDF to what a resolution needs, before qpdf compresses it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

namespace ruvo::pdfium
{

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixels across that `shown_width` points need at `dpi`: at least 1, rounded half
// away from zero, in 32-bit floats so every build draws the line in the same place.
std::uint32_t target_width(float shown_width, std::uint32_t dpi);

// The size a picture of `pixels` shown `shown_width` points wide is resampled to at
// `dpi`, keeping its own aspect; none when it is not more than 1.2 times as wide as it
// needs (or is shown with no width), so pictures only ever get smaller.
std::optional<PixelSize> downscaled_size(float shown_width, PixelSize pixels, std::uint32_t dpi);

// Writes `input` to `output` with every oversized picture placed directly on a page
// resampled (Lanczos3) to `dpi`. Pictures with transparency of their own (a soft mask,
// or a stencil) are left as they are: PDFium hands out their colours without the mask,
// so putting them back would make them opaque. Holds the PDFium lock throughout; `stop`
// only ends the wait for it.
void downscale_pdf_images(const std::filesystem::path& input, const std::filesystem::path& output, std::uint32_t dpi,
                          std::stop_token stop = {});

} // namespace ruvo::pdfium
