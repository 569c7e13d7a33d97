#pragma once
// Writing the pictures of a PDF again, smaller, for qpdf to put in place of the stored
// ones: shrunk to what a resolution needs when one is given, and stored as JPEG at a
// quality.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/pdf/compress/plain_picture.h"
#include "runtime/task_queue.h"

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

// What a picture's stored dictionary says about it, for pictures that may be written again.
struct StoredPicture {
    bool soft_masked = false; // it names a soft mask
    // How its data decodes without PDFium, when it is that simple.
    std::optional<PlainPicture> plain;
};

// The stored picture whose raw (still encoded) data, `raw_bytes` long, has this SHA-256
// digest; none for data that no picture stream that may be written again holds.
using StoredPictures = std::function<std::optional<StoredPicture>(const std::string& digest, std::size_t raw_bytes)>;

// What the caller of write_pictures_again is asked and told, on the calling thread.
struct PictureHooks {
    // Told once, when the pages first show a picture (before any is asked about), so that
    // what `stored` needs can be read meanwhile.
    std::function<void()> first_met;
    // Asked about every picture the pages show, once they are all found.
    StoredPictures stored;
    // Told the digest of each picture that stays as it is, as soon as that is known.
    std::function<void(const std::string& digest)> kept;
    // Where the pictures are resampled and encoded, beside other work of the caller's:
    // a queue the calling thread owns and is counted in (TaskQueue::Threads::owner_works);
    // none: a queue of their own.
    TaskQueue* encoders = nullptr;
};

// A picture written again, for every picture stream whose raw data has `digest`.
struct NewPicture {
    std::string digest;
    std::filesystem::path jpeg; // its colours, grey or RGB
    PixelSize size;
    bool grey = false;
    // Its soft mask drawn at `size`, one byte a pixel, uncompressed; none when the
    // stored mask stays as it is.
    std::optional<std::filesystem::path> alpha;
};

// Writes the pictures that the pages of `input` show, on the page itself or inside forms
// at any depth, again into files in `folder`; each stored picture once, however many
// places show it:
// - with `dpi`, a picture more than 1.2 times as wide as its widest showing needs is
//   resampled (Lanczos3);
// - a picture of at least kSmallestRecodedPicture pixels (or a resampled one) is stored
//   as JPEG at `jpeg_quality` (colour sampled 2 × 2), grey ones as grey, also when it
//   already is a JPEG; baseline or progressive, whichever is smaller;
// - a picture whose JPEG would not be smaller than its stored data stays as it is;
// - a soft-masked picture keeps its mask: as stored, or drawn at the new size when it is
//   resampled (unless transparency of the graphics state would be drawn into it);
// - pictures that `hooks.stored` does not know (inline pictures, stencils) stay as they are.
// Holds the PDFium lock throughout; pictures are resampled and encoded on other threads
// meanwhile, as many at a time as this process's share of the processors (thread_share()).
// A PDF of no pages fails with "the PDF has no pages". A stop ends the wait for the lock, or the work with
// EngineError::cancelled().
std::vector<NewPicture> write_pictures_again(const std::filesystem::path& input, const PictureShrink& shrink,
                                             const PictureHooks& hooks, const std::filesystem::path& folder,
                                             std::stop_token stop = {});

} // namespace ruvo::pdfium
