/*
 * Checks which pixel layouts are accepted and how their pixels become RGBA bytes. Each supported
 * layout is first confirmed by supported_layout and then converted from a small padded image.
 */
#include "platform/x11/pixel_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo
{
namespace
{

TEST(PixelLayout, EveryTrueColourLayoutBecomesOpaqueRgba)
{
    struct Case {
        const char* name;
        PixelLayout layout;
        std::vector<unsigned char> pixel; // one pixel of the colour (0x12, 0x80, 0xfe) as the server sends it
        std::vector<unsigned char> rgba;
    };
    // Ten-bit channels keep their top eight bits: 72, 512 and 1016 become 18, 128 and 254.
    // Narrower ones are stretched to the full range, so 31 of 31 becomes 255 and 2 of 31 becomes
    // 16.
    const std::vector<Case> cases{
        {"BGRX little-endian", {32, false, 0xff0000, 0xff00, 0xff}, {0xfe, 0x80, 0x12, 0x00}, {0x12, 0x80, 0xfe, 255}},
        {"XRGB big-endian", {32, true, 0xff0000, 0xff00, 0xff}, {0x00, 0x12, 0x80, 0xfe}, {0x12, 0x80, 0xfe, 255}},
        {"RGBX little-endian", {32, false, 0xff, 0xff00, 0xff0000}, {0x12, 0x80, 0xfe, 0x00}, {0x12, 0x80, 0xfe, 255}},
        {"30-bit colour", {32, false, 0x3ff00000, 0xffc00, 0x3ff}, {0xf8, 0x03, 0x88, 0x04}, {0x12, 0x80, 0xfe, 255}},
        {"packed 24-bit", {24, false, 0xff0000, 0xff00, 0xff}, {0xfe, 0x80, 0x12}, {0x12, 0x80, 0xfe, 255}},
        // 5-6-5: red 2 of 31, green 32 of 63, blue 31 of 31
        {"RGB565", {16, false, 0xf800, 0x07e0, 0x001f}, {0x1f, 0x14}, {0x10, 0x82, 0xff, 255}},
        {"RGB565 big-endian", {16, true, 0xf800, 0x07e0, 0x001f}, {0x14, 0x1f}, {0x10, 0x82, 0xff, 255}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(supported_layout(c.layout)) << c.name;
        // Two rows of one pixel with padding between them, as X images pad their rows.
        std::vector<unsigned char> rows(c.pixel);
        // Fills the first row to 8 bytes with a value that would show up as a wrong colour if
        // padding were read. The last row gets no padding, so a converter must not read a full
        // stride there.
        rows.resize(8, 0xaa);
        rows.insert(rows.end(), c.pixel.begin(), c.pixel.end());
        std::vector<unsigned char> out(8);
        convert_to_rgba(c.layout, rows.data(), 8, 1, 2, out.data());
        std::vector<unsigned char> expected(c.rgba);
        expected.insert(expected.end(), c.rgba.begin(), c.rgba.end());
        EXPECT_EQ(out, expected) << c.name;
    }
}

TEST(PixelLayout, PalettesAndOddMasksAreNotSupported)
{
    EXPECT_FALSE(supported_layout({8, false, 0xe0, 0x1c, 0x03}));
    EXPECT_FALSE(supported_layout({32, false, 0, 0xff00, 0xff}));
    // This red mask has a gap between its bits; a channel has to be one unbroken run.
    EXPECT_FALSE(supported_layout({32, false, 0xf0f000, 0xff00, 0xff}));
    // The red mask lies above the 16 bits that a pixel has.
    EXPECT_FALSE(supported_layout({16, false, 0xff0000, 0xff00, 0xff}));
}

} // namespace
} // namespace ruvo
