#pragma once
// The size a picture file declares in its header, read without decoding it, so that a
// small file that claims an enormous picture can be refused before any pixel memory
// is taken.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ruvo
{

struct DeclaredSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // 2 for 16-bit samples, 4 for 32-bit (floating-point) ones, else 1.
    std::uint32_t sample_bytes = 1;
    // What the format's decoder holds beside the decoded picture while it decodes, per
    // pixel (decoder_memory.h).
    std::uint64_t decoder_bytes_per_pixel = 0;
};

// The size a PNG, JPEG, GIF, BMP or WebP file declares; none for other formats and
// for a header too short or damaged to tell.
std::optional<DeclaredSize> declared_picture_size(std::span<const std::uint8_t> bytes);

// `length` bytes of a file from `offset`: fewer where the file ends, none past its end.
using ReadFileBytes = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t length)>;

// The size of the picture a file is read as, from its headers alone. The formats whose
// first bytes tell nothing are followed to the headers that do: the image an icon is
// read as (its own PNG or bitmap header, whatever size the icon's directory gives it), a
// TIFF's first directory, and in an AVIF or HEIF file the largest image extent (`ispe`)
// with the deepest samples it declares (`pixi`; 16 bits when none is declared), and what
// its decoder holds beside the picture. AVIF and HEIF files are told by `extension`
// (lower case, no dot) and their brand, as the picture loader tells them. None when the
// headers cannot be read.
std::optional<DeclaredSize> declared_file_picture_size(const ReadFileBytes& read, std::string_view extension);

// The most memory the decoded pixels can take: four channels at the declared depth
// (UINT64_MAX when that does not fit).
std::uint64_t decoded_bytes_bound(const DeclaredSize& size);

} // namespace ruvo
