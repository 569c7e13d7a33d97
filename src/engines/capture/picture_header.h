#pragma once
// The size a picture file declares in its header, read without decoding it, so that a
// small file that claims an enormous picture can be refused before any pixel memory
// is taken.

#include <cstdint>
#include <optional>
#include <span>

namespace ruvo
{

struct DeclaredSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // 2 for 16-bit samples, else 1.
    std::uint32_t sample_bytes = 1;
};

// The size a PNG, JPEG, GIF, BMP or WebP file declares; none for other formats and
// for a header too short or damaged to tell.
std::optional<DeclaredSize> declared_picture_size(std::span<const std::uint8_t> bytes);

// The most memory the decoded pixels can take: four channels at the declared depth
// (UINT64_MAX when that does not fit).
std::uint64_t decoded_bytes_bound(const DeclaredSize& size);

} // namespace ruvo
