#pragma once
// Pictures for the decoder tests, made at test time by the tools users make them with
// (ImageMagick, cwebp, avifenc, heif-enc), plus a few containers assembled by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo::testing
{

// Runs /usr/bin/{program} with the arguments, failing the test when it fails.
inline void make_with(const std::string& program, std::vector<std::string> args)
{
    checked_tool(program, std::move(args));
}

// The test pictures, 16 × 8: the left half #C81E3C, the right half #1E3CC8; "alpha"
// has every pixel at 50 % opacity; "clear" has a fully transparent right half.
struct SourcePictures {
    std::filesystem::path opaque;
    std::filesystem::path alpha;
    std::filesystem::path clear;
};

inline SourcePictures make_sources(const ScratchDir& dir)
{
    SourcePictures sources{dir / "src.png", dir / "srca.png", dir / "srct.png"};
    make_with("convert", {"-size", "8x8", "xc:#C81E3C", "-size", "8x8", "xc:#1E3CC8", "+append", "-type", "TrueColor",
                          "PNG24:" + sources.opaque.native()});
    make_with("convert", {sources.opaque.native(), "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                          "+channel", "PNG32:" + sources.alpha.native()});
    make_with("convert",
              {"-size", "8x8", "xc:#C81E3C", "-size", "8x8", "xc:none", "+append", "PNG32:" + sources.clear.native()});
    return sources;
}

inline std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string le16(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v)
{
    return le16(v) + le16(v >> 16);
}

// A PNG chunk with its length and checksum.
inline std::string png_chunk(const std::string& type, const std::string& data)
{
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A little-endian EXIF block whose first directory holds one orientation entry.
inline std::string exif_with_orientation(std::uint16_t value)
{
    return std::string("II*\0", 4) + le32(8) + le16(1) + le16(0x0112) + le16(3) + le32(1) + le16(value) + le16(0) +
           le32(0);
}

} // namespace ruvo::testing
