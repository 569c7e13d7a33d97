#pragma once
// Pictures and file checks shared by the encoder tests; the checks read the files
// with the tools a user would open them with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engines/pdf/pdf_fixtures.h"
#include "picture/picture.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

// Colour that changes across the picture and, for layouts with alpha, alpha that
// runs from transparent at the left to opaque at the right.
inline Picture gradient_picture(std::uint32_t width, std::uint32_t height, PixelLayout layout)
{
    Picture picture = Picture::blank(width, height, layout);
    const int channels = picture.channels();
    const bool alpha = picture.has_alpha();
    const auto value = [&](std::uint32_t x, std::uint32_t y, int c) -> double {
        if (alpha && c == channels - 1) return width > 1 ? double(x) / (width - 1) : 1.0;
        return c % 3 == 0 ? double(x) / width : c % 3 == 1 ? double(y) / height : 0.5;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::size_t at = (std::size_t{y} * width + x) * channels + c;
                const double v = value(x, y, c);
                switch (layout_sample_type(layout)) {
                case SampleType::U8:
                    picture.data<std::uint8_t>()[at] = static_cast<std::uint8_t>(v * 255 + 0.5);
                    break;
                case SampleType::U16:
                    picture.data<std::uint16_t>()[at] = static_cast<std::uint16_t>(v * 65535 + 0.5);
                    break;
                case SampleType::F32:
                    picture.data<float>()[at] = static_cast<float>(v);
                    break;
                }
            }
        }
    }
    return picture;
}

// A small EXIF block as decoders hand it over: a little-endian TIFF header and one
// directory holding the orientation 6.
inline std::string exif_block()
{
    using namespace std::string_literals;
    return "II*\0\x08\0\0\0"s                    // header, directory at 8
           "\x01\0"s                             // one entry
           "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"s // Orientation, SHORT, 1, value 6
           "\0\0\0\0"s;                          // no next directory
}

// `identify -format` of the bytes, saved under the extension.
inline std::string identify(const ScratchDir& dir, const std::string& bytes, const std::string& extension,
                            const std::string& format)
{
    const auto path = dir.write("picture." + extension, bytes);
    return run_tool("identify", {"-format", format, path.native()}).out;
}

// The data of the first PNG chunk of that type, or nothing.
inline std::optional<std::string> png_chunk(std::string_view png, std::string_view type)
{
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(png[i])}; };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (png.substr(at + 4, 4) == type) return std::string(png.substr(at + 8, length));
        at += 12 + std::size_t{length};
    }
    return std::nullopt;
}

} // namespace ruvo::testing
