#pragma once
// Which reader a picture file goes to: by its first bytes, else by its extension.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ruvo
{

enum class PictureFormat { Jpeg, Png, Gif, Tiff, Webp, Bmp, Ico, Avif, Heif };

// The format the first bytes announce. AVIF and HEIF are never recognised this way:
// those files are read only under their own extensions.
std::optional<PictureFormat> sniff_picture_format(std::span<const std::uint8_t> bytes);

// The format a lower-case extension (without the dot) names; "avif", "heic" and "heif"
// give Avif or Heif by the brand in the bytes' ftyp box.
std::optional<PictureFormat> format_from_extension(std::string_view extension, std::span<const std::uint8_t> bytes);

// True when the ftyp box names an AVIF brand (avif, avis) and no HEVC one.
bool has_avif_brand(std::span<const std::uint8_t> bytes);

} // namespace ruvo
