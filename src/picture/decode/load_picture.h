#pragma once
// Reading picture files of every format the image tools accept: JPEG, PNG, GIF (its
// first frame), TIFF, WebP, BMP, ICO (its largest image), and AVIF, HEIC and HEIF.
// Pictures come back in the layout their file holds (see picture.h), their colours in
// sRGB when the file carries a colour profile (see colour/to_srgb.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "picture/picture.h"

namespace ruvo
{

struct DecodeOptions {
    // Also hand back the file's EXIF block (JPEG, PNG and WebP files can carry one).
    bool read_exif = false;
    // HEIF files carry their rotation and mirroring in the container: the decoder applies
    // them while decoding when this is true and leaves them out when it is false.
    bool auto_orient = true;
    // Polled while a JPEG decodes: once it answers true the decode stops and throws
    // EngineError::Cancelled. Empty: never cancelled.
    CancelFn cancelled;
    // Asked with a JPEG's size and EXIF orientation before any pixel is decoded: the
    // factor (1, 2, 4 or 8) its sides may be divided by while decoding (each rounded
    // up), which libjpeg does far faster than decoding it whole. Empty: 1.
    std::function<std::uint32_t(std::uint32_t width, std::uint32_t height, Orientation orientation)> jpeg_shrink;
};

struct DecodedPicture {
    Picture picture;
    // What the file asks its viewers to do, not yet applied to the pixels: the EXIF
    // orientation (JPEG, PNG, WebP, and TIFF's own orientation tag), or an AVIF file's
    // container rotation and mirror. Always Normal for HEIF (see auto_orient).
    Orientation orientation = Orientation::Normal;
    // The raw EXIF block, beginning with its byte-order mark "II" or "MM"; present only
    // when asked for and the file has a readable one.
    std::optional<std::string> exif;
    // The ICC profile the file states its colours in, as the single readers hand it over.
    // load_picture_file and decode_picture bring the pixels into sRGB through it and
    // hand back an empty one.
    std::vector<std::uint8_t> colour_profile;
};

// Reads a picture file. A name ending in .avif, .heic or .heif (any letter case) is read
// as an AVIF or HEIF file; any other file is recognised by its first bytes, falling back
// to the format its extension names. Throws EngineError::Io when the file cannot be
// opened or read; EngineError::Unsupported "could not read {path}" for an AVIF or HEIF
// file that cannot be decoded; EngineError::Unsupported with the codec's text for an
// unknown format, a damaged file, or a picture past the size cap (check_picture_size).
DecodedPicture load_picture_file(const std::filesystem::path& path, const DecodeOptions& options);

// The lower-case extension of the file's name without the dot, as the loader tells
// formats by it; "" when the name has none.
std::string lower_extension(const std::filesystem::path& path);

// The same for a file already in memory; `extension` is the lower-case extension of its
// name without the dot ("" when it has none), used only when the first bytes say nothing.
DecodedPicture decode_picture(std::span<const std::uint8_t> bytes, std::string_view extension,
                              const DecodeOptions& options);

struct PictureExtent {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The size of the picture a GIF file decodes to, from its first bytes without decoding
// any pixel: its logical screen, grown to hold its first frame (a frame may lie beyond
// the screen its header declares). None when the bytes end before the first frame's
// descriptor or cannot be read.
std::optional<PictureExtent> gif_canvas_size(std::span<const std::uint8_t> head);

} // namespace ruvo
