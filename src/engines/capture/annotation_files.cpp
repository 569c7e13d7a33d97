#include "engines/capture/annotation_files.h"

#include <array>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "engines/capture/picture_header.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/decode/picture_format.h"
#include "picture/encode/png.h"
#include "picture/transform/orient.h"
#include "text/ascii.h"
#include "text/base64.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMediaTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
}};

// The text after the last dot of the name, in lower case; a name without a dot, or
// whose only dot is its first character, has none.
std::optional<std::string_view> editor_media_type(const fs::path& path)
{
    std::string extension = path.filename().extension().string();
    if (extension.size() < 2) return std::nullopt;
    extension = ascii_lower(std::string_view(extension).substr(1));
    for (const auto& [name, type] : kMediaTypes) {
        if (name == extension) return type;
    }
    return std::nullopt;
}

EngineError damaged()
{
    return EngineError::invalid_options("the edited picture is damaged");
}

std::uint64_t pixel_bytes(const Picture& picture)
{
    const SampleType type = layout_sample_type(picture.layout);
    const std::uint64_t sample = type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4;
    return std::uint64_t{picture.width} * picture.height * static_cast<std::uint64_t>(picture.channels()) * sample;
}

// The picture the bytes hold, upright as its viewers show it.
Picture decode_edited(std::span<const std::uint8_t> bytes)
{
    // Sized from the header first where the format declares it; the rest are held to
    // the decoders' own cap and checked once decoded.
    if (const auto declared = declared_picture_size(bytes)) {
        if (decoded_bytes_bound(*declared) > kMaxEditedPixelBytes) throw damaged();
    }
    DecodedPicture decoded;
    try {
        decoded = decode_picture(bytes, "", DecodeOptions{});
    } catch (const EngineError&) {
        throw damaged();
    }
    if (pixel_bytes(decoded.picture) > kMaxEditedPixelBytes) throw damaged();
    return apply_orientation(std::move(decoded.picture), decoded.orientation);
}

} // namespace

std::string image_data_url(const fs::path& path)
{
    ensure_file(path);
    const auto type = editor_media_type(path);
    if (!type) throw EngineError::unsupported("the editor opens PNG, JPG, WebP, GIF and BMP pictures");
    std::error_code failure;
    const std::uintmax_t size = fs::file_size(path, failure);
    if (failure) throw EngineError::io(failure);
    if (size > kMaxEditorFileBytes) throw EngineError::unsupported("this picture is too large to edit");
    return "data:" + std::string(*type) + ";base64," + base64_encode(read_text_file(path));
}

SavedEdit save_annotated(const fs::path& original, std::string_view png_base64)
{
    ensure_file(original);
    const auto bytes = base64_decode(png_base64);
    if (!bytes) throw damaged();
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    Picture rgba = into_layout(decode_edited(data), PixelLayout::Rgba8);
    const fs::path folder = original.parent_path();
    if (folder.empty()) throw EngineError::message("no folder for the edited picture");
    // A picture in another format goes in as PNG: a ".png" name over JPEG bytes would
    // mislead every program that trusts the name.
    const bool is_png = sniff_picture_format(data) == PictureFormat::Png;
    const std::string png = is_png ? std::string() : encode_png(rgba, std::nullopt);
    const fs::path saved =
        write_output_unique(folder, output_stem(original) + " (edited)", "png",
                            is_png ? std::string_view(*bytes) : std::string_view(png), [] { return false; });
    return {saved, std::move(rgba)};
}

} // namespace ruvo
