#pragma once
// The readers of the single formats behind load_picture. Each takes the whole file in
// memory, checks the declared size before it allocates, and throws
// EngineError::Unsupported with the codec's text when the bytes cannot be read. They
// hand back the file's colour profile with the pixels still in its colours.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "picture/decode/load_picture.h"
#include "picture/picture.h"

namespace ruvo
{

using Bytes = std::span<const std::uint8_t>;

// The picture's samples as bytes, and the bytes of one row.
inline std::uint8_t* sample_bytes(Picture& picture)
{
    return std::visit([](auto& samples) { return reinterpret_cast<std::uint8_t*>(samples.data()); }, picture.samples);
}
inline std::size_t row_bytes(const Picture& picture)
{
    const SampleType type = layout_sample_type(picture.layout);
    return picture.row_samples() * (type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4);
}

// "could not read the {format} picture ({detail})", the error every reader throws.
EngineError decode_error(std::string_view format, std::string_view detail);

DecodedPicture decode_jpeg(Bytes bytes, const DecodeOptions& options);
DecodedPicture decode_png(Bytes bytes, const DecodeOptions& options);
DecodedPicture decode_webp(Bytes bytes, const DecodeOptions& options);
// The orientation comes from the file's own orientation tag.
DecodedPicture decode_tiff(Bytes bytes);
// The first frame on a transparent canvas of the logical screen, Rgba8.
Picture decode_gif(Bytes bytes);
// The orientation is the container's rotation and mirror.
DecodedPicture decode_avif(Bytes bytes);
// The container's rotation and mirror are applied when auto_orient is set; the
// orientation is always Normal.
DecodedPicture decode_heif(Bytes bytes, bool auto_orient);

// Windows bitmaps (BMP files) → Rgb8, or Rgba8 when the file has an alpha channel.
Picture read_bmp(Bytes bytes);
// The largest (then deepest) image of an icon file: a PNG entry as PNG, a bitmap entry
// as Rgba8 with its AND mask as alpha.
Picture read_ico(Bytes bytes);

} // namespace ruvo
