#pragma once
// Writing the pictures of a PDF again, smaller, before qpdf compresses it: shrunk to what
// a resolution needs when one is given, and stored as JPEG at a quality.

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

// Pictures of fewer pixels than this (64 × 64) are not worth writing again at their own
// size: JPEG's own tables and headers eat most of what they could save.
inline constexpr std::uint64_t kSmallestRecodedPicture = 64 * 64;

struct PictureShrink {
    int jpeg_quality = 65;            // 1 to 100
    std::optional<std::uint32_t> dpi; // resample oversized pictures to this resolution
};

// Writes `input` to `output` with the pictures placed directly on its pages written
// again (pictures inside forms stay as they are):
// - with `dpi`, a picture more than 1.2 times as wide as it needs is resampled (Lanczos3);
// - an opaque picture of at least kSmallestRecodedPicture pixels (or a resampled one) is
//   stored as JPEG at `jpeg_quality` (colour sampled 2 × 2), grey ones as grey, also when
//   it already is a JPEG;
// - a picture whose new data would not be smaller than its stored data stays as it is;
// - a picture with a soft mask (or another mask) keeps it: it is rewritten only when
//   resampled, with the mask drawn at the new size, since PDFium stores a masked picture
//   losslessly; unresampled it stays as it is;
// - stencils and pictures drawn with transparency of the graphics state stay as they are;
// - a picture that several pages show is written again on the first of them only: the
//   others keep naming the stored picture, which qpdf then keeps for them.
// False, writing nothing, when no picture changed: the input is then as good as the
// rewrite. Holds the PDFium lock throughout; `stop` only ends the wait for it.
bool shrink_pdf_pictures(const std::filesystem::path& input, const std::filesystem::path& output,
                         const PictureShrink& shrink, std::stop_token stop = {});

} // namespace ruvo::pdfium
