#include <gtest/gtest.h>

#include "core/error.h"
#include "picture/decode/load_picture.h"
#include "picture/encode/png.h"

namespace ruvo
{
namespace
{

std::span<const std::uint8_t> as_bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text chunk that claims nearly 2 GB in a file of a few hundred bytes: libpng would
// allocate the claimed size before finding out.
TEST(PngChunks, AChunkThatClaimsMoreThanTheFileHoldsIsRefusedBeforeLibpngSizesABufferForIt)
{
    const std::string png = encode_png(Picture::blank(4, 3, PixelLayout::Rgb8), std::nullopt);
    const std::string iend = png.substr(png.size() - 12);
    ASSERT_EQ(iend.substr(4, 4), "IEND");
    const std::string damaged = png.substr(0, png.size() - 12) + std::string("\x75\x00\x00\x25tEXtdate", 12) + iend;
    try {
        decode_picture(as_bytes(damaged), "png", {});
        FAIL() << "expected an error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
        EXPECT_NE(std::string(error.what()).find("a chunk runs past the end of the file"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(decode_picture(as_bytes(png), "png", {}).picture.width, 4U) << "a whole file still loads";
}

} // namespace
} // namespace ruvo
