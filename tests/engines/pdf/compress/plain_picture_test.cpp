/*
 * Feeds small hand-built pictures to decode_plain_picture and checks the samples it returns, or
 * that it returns nothing. Raw bytes come from bytes and usually go through deflated, while plain
 * and its wrappers describe how those bytes are to be read. One table covers pictures that decode
 * and compares layout, size and samples. The other holds input that must give no picture at all,
 * not even a partial one.
 */
#include "engines/pdf/compress/plain_picture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace ruvo
{
namespace
{

// compressBound gives the largest size the output can need. compress2 then writes the real length
// back into size, and the resize cuts off the unused tail, which would otherwise follow the stream
// as zero bytes.
std::string deflated(const std::string& data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    out.resize(size);
    return out;
}

// Takes ints so that values above 127 can stand in a braced list; a list of char would refuse them
// as narrowing where char is signed. The cast keeps the low eight bits, so 255 becomes the byte
// 0xFF.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

PlainPicture plain(std::uint32_t width, std::uint32_t height, int components, int bits)
{
    PlainPicture picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    picture.bits = bits;
    return picture;
}

// Takes and returns the picture by value, as the other wrappers do, so calls can nest around
// plain. The components here are bytes per palette colour: 12 bytes with 3 components are four
// colours, while the picture itself keeps one component, the index.
PlainPicture with_palette(PlainPicture picture, const std::string& colours, int components)
{
    picture.palette = colours;
    picture.palette_components = components;
    return picture;
}

PlainPicture predicted(PlainPicture picture)
{
    picture.predicted = PngRows{picture.components, picture.bits, static_cast<int>(picture.width)};
    return picture;
}

PlainPicture unfiltered(PlainPicture picture)
{
    picture.flate = false;
    return picture;
}

// Widens the bytes to int so that a failed comparison prints numbers instead of characters.
std::vector<int> samples(const Picture& picture)
{
    const auto data = picture.data<std::uint8_t>();
    return {data.begin(), data.end()};
}

TEST(PlainPicture, DecodesAsPdfReadersDo)
{
    struct Case {
        const char* name;
        PlainPicture plain;
        std::string raw;
        PixelLayout layout;
        std::vector<int> expected;
    };
    // Samples are packed from the high bit down: 0b00011011 at two bits gives the indexes 0, 1, 2,
    // 3. In the Average row the first byte is 5 + (0 + 11) / 2 = 10, with the halves rounded down.
    const Case cases[] = {
        {"grey, no filter", unfiltered(plain(3, 1, 1, 8)), bytes({0, 128, 255}), PixelLayout::Grey8, {0, 128, 255}},
        // Rows of one bit start on a byte of their own; bits past the width are padding.
        {"grey, one bit",
         plain(3, 2, 1, 1),
         deflated(bytes({0b10111111, 0b01000000})),
         PixelLayout::Grey8,
         {255, 0, 255, 0, 255, 0}},
        // Predictors None, Sub, Up, Average and Paeth, a row each.
        {"RGB, PNG predictors",
         predicted(plain(2, 5, 3, 8)),
         deflated(bytes({0, 10, 20, 30, 40, 50, 60,   //
                         1, 10, 20, 30, 1,  1,  1,    // 10 20 30, 11 21 31
                         2, 1,  1,  1,  1,  1,  1,    // 11 21 31, 12 22 32
                         3, 5,  10, 15, 1,  1,  1,    // 10 20 30, 12 22 32
                         4, 1,  1,  1,  0,  0,  0})), // 11 21 31, 12 22 32
         PixelLayout::Rgb8,
         {10, 20, 30, 40, 50, 60, 10, 20, 30, 11, 21, 31, 11, 21, 31,
          12, 22, 32, 10, 20, 30, 12, 22, 32, 11, 21, 31, 12, 22, 32}},
        {"palette of colours, two bits",
         with_palette(plain(4, 1, 1, 2), bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}), 3),
         deflated(bytes({0b00011011})),
         PixelLayout::Rgb8,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}},
        // A palette of greys alone makes a grey picture, however its colours are written.
        {"palette of greys in RGB, one bit",
         with_palette(plain(3, 1, 1, 1), bytes({255, 255, 255, 0, 0, 0}), 3),
         deflated(bytes({0b01000000})),
         PixelLayout::Grey8,
         {255, 0, 255}},
        {"palette of greys, eight bits",
         with_palette(plain(2, 1, 1, 8), bytes({7, 70, 140}), 1),
         deflated(bytes({2, 0})),
         PixelLayout::Grey8,
         {140, 7}},
        {"RGB, Flate, rows back to back",
         plain(2, 2, 3, 8),
         deflated(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
         PixelLayout::Rgb8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Data past the last row is not read.
        {"more data than rows", plain(1, 1, 1, 8), deflated(bytes({90, 1, 2, 3})), PixelLayout::Grey8, {90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Picture> picture = decode_plain_picture(c.raw, c.plain);
        // Stops before the optional is read; a failure here also ends the cases that follow.
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->layout, c.layout);
        EXPECT_EQ(picture->width, c.plain.width);
        EXPECT_EQ(picture->height, c.plain.height);
        EXPECT_EQ(samples(*picture), c.expected);
    }
}

// What does not decode whole is left to PDFium, which makes what it can of it.
TEST(PlainPicture, LeavesWhatDoesNotDecodeWhole)
{
    // 300 bytes are exactly 30 rows of 10 grey pixels, so asking for 31 rows leaves the last one
    // without data.
    const std::string rows = deflated(std::string(300, '\x40'));
    struct Case {
        const char* name;
        PlainPicture plain;
        std::string raw;
    };
    // Each case differs from a readable picture in one respect. A palette of two greys has the
    // indexes 0 and 1, so index 2 is out of range. PNG's predictors end at 4, so a row led by 5
    // has no meaning. The sixteen-bit case does carry the two bytes its one sample needs, so it is
    // the depth that is refused.
    const Case cases[] = {
        {"rows missing", plain(10, 31, 1, 8), rows},
        {"data cut short", plain(10, 30, 1, 8), rows.substr(0, rows.size() / 2)},
        {"not Flate", plain(10, 30, 1, 8), std::string(300, '\x40').insert(0, "xx")},
        {"unknown predictor", predicted(plain(1, 1, 1, 8)), deflated(bytes({5, 1}))},
        {"index past the palette", with_palette(plain(2, 1, 1, 8), bytes({0, 255}), 1), deflated(bytes({1, 2}))},
        {"sixteen bits", plain(1, 1, 1, 16), deflated(bytes({1, 2}))},
        {"no pixels", plain(0, 1, 1, 8), deflated(bytes({1}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode_plain_picture(c.raw, c.plain));
    }
}

} // namespace
} // namespace ruvo
