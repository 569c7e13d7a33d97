#pragma once
// What each output format of an image job is: one row per format (image_formats.cpp),
// read by the option reader, the loader, the resize plan, the encoder and the memory
// and worker reckonings, so that a format is described in one place.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

// What an encoder is given beside the picture: the background read from the options
// (the flattening colour of the formats without transparency) and the quality 1 to 100.
struct EncodeSettings {
    std::array<std::uint8_t, 3> background{};
    int quality = 85;
};

struct ImageFormatRow {
    ImageFormat format;
    // The JSON name.
    std::string_view name;
    // The extension of the written file.
    std::string_view extension;
    // Whether the output carries the source's EXIF block (with keepMetadata).
    bool keeps_exif;
    // Whether the output keeps 16-bit samples; every other format is written at 8 bits,
    // and the loader answers 8-bit pictures for it.
    bool keeps_deep_samples;
    // The longest side the format holds, if it has a limit, and what its files are called
    // in the refusal of a picture that would pass it.
    std::optional<std::uint32_t> largest_side;
    std::string_view files_called;
    // Whether its encoder is slow enough to need a cancel that stops it, which only a
    // worker gives.
    bool encodes_in_worker;
    // The encoder's working memory in bytes for each pixel written, beside the picture it
    // reads, at 8 bits a sample (measured on 5000 × 5000 pictures with Debian 12's
    // libraries; for PNG, whose output grows in memory as large as the samples when they
    // do not compress, on 6000² noise); twice that for 16-bit samples, which only the
    // formats that keep them write.
    std::uint64_t encoder_bytes_per_pixel;
    // The bytes of the output file; `exif` is an EXIF block starting "II" or "MM", which
    // only the formats that keep EXIF write.
    std::string (*encode)(const Picture& picture, std::optional<std::string_view> exif, const EncodeSettings& settings);
};

// The row of a format.
const ImageFormatRow& image_format_row(ImageFormat format);

// The JSON names of the formats, in the order of ImageFormat.
std::span<const std::string_view> image_format_names();

} // namespace ruvo
