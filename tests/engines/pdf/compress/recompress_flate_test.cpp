/*
 * Checks that Flate streams come back smaller with the same content, or not at all. The free
 * functions deflated_smaller and unpredicted are tried on strings; FlateRecompression is tried on
 * files, taking a list of streams, an output folder and a task queue, and handing back a map from
 * object name to result through smaller(). The helpers build loosely packed input and
 * PNG-predicted rows, and expected output is mostly made here with zlib at level 9 and compared
 * byte for byte. A stream that gains nothing has no entry in the map.
 */
#include "engines/pdf/compress/recompress_flate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fs/text_file.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

// The level decides how much room is left to gain: tests store at level 1 for input that can
// shrink and at level 9 for input that cannot.
std::string deflated(const std::string& data, int level)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

// The size must be at least the length of the unpacked data, because uncompress fails when its
// buffer is too small. The final resize makes a shorter result show up as a difference instead of
// hiding behind zero bytes.
std::string inflated(const std::string& data, std::size_t size)
{
    std::string out(size, '\0');
    uLongf length = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    out.resize(length);
    return out;
}

// Page content as a PDF writer makes it: long, repetitive, with small differences.
std::string content()
{
    std::string text;
    // The number in brackets runs through all of 0 to 999 before it repeats, since 7919 and 1000
    // share no factor. Neighbouring lines therefore differ slightly, which gives level 9 longer
    // matches to find than level 1 does.
    for (int line = 0; line < 4000; ++line)
        text += "BT /F1 " + std::to_string(9 + line % 5) + " Tf 36 " + std::to_string(line % 700) + " Td (line " +
                std::to_string(line * 7919 % 1000) + ") Tj ET\n";
    return text;
}

TEST(RecompressFlate, DeflatesAgainOnlyWhereLevelNineIsSmaller)
{
    const std::string text = content();
    const std::string loose = deflated(text, 1);
    const std::optional<std::string> again = deflated_smaller(loose);
    ASSERT_TRUE(again);
    // An exact match holds only while the test and the engine deflate with the same zlib.
    EXPECT_EQ(*again, deflated(text, 9));
    EXPECT_LT(again->size(), loose.size());
    EXPECT_EQ(inflated(*again, text.size()), text);

    // The first entry is valid but cannot get smaller; the others are not complete Flate streams.
    // Both kinds give the same empty answer.
    const struct {
        const char* name;
        std::string data;
    } kept[] = {
        {"already level 9", deflated(text, 9)},
        {"cut short", loose.substr(0, loose.size() / 2)},
        {"not Flate", "BT /F1 12 Tf (plain) Tj ET"},
        {"empty", ""},
    };
    for (const auto& c : kept)
        EXPECT_FALSE(deflated_smaller(c.data)) << c.name;
}

TEST(RecompressFlate, WritesWhatCameOutSmallerAndRemovesWhatItRead)
{
    const testing::ScratchDir dir;
    const std::string text = content();
    const auto loose = dir.write("loose", deflated(text, 1));
    const auto tight = dir.write("tight", deflated(text, 9));
    const auto broken = dir.write("broken", "not Flate");
    std::filesystem::create_directory(dir / "out");
    // Declared before the recompression, so it is destroyed after it and outlives the work handed
    // to it.
    TaskQueue queue;
    FlateRecompression recompression({{"obj:1 0 R", loose, std::nullopt, std::nullopt},
                                      {"obj:2 0 R", tight, std::nullopt, std::nullopt},
                                      {"obj:3 0 R", broken, std::nullopt, std::nullopt}},
                                     dir / "out", queue);
    const auto smaller = recompression.smaller();
    // Only the level 1 stream has an entry; the tight and the broken one are left out without an
    // error.
    ASSERT_EQ(smaller.size(), 1U);
    EXPECT_EQ(read_text_file(smaller.at("obj:1 0 R").data), deflated(text, 9));
    EXPECT_FALSE(smaller.at("obj:1 0 R").unpredicted);
    // Inputs are removed even when they gave no result, so a caller cannot go back to these files
    // afterwards.
    for (const auto& read : {loose, tight, broken})
        EXPECT_FALSE(std::filesystem::exists(read)) << read;
}

TEST(RecompressFlate, ReadsStreamsWithinTheirFileAndKeepsIt)
{
    const testing::ScratchDir dir;
    const std::string text = content();
    const std::string loose = deflated(text, 1);
    // The text before the stream is 10 bytes long, which is the offset given in FileBytes below.
    // The bytes around the stream would spoil the inflating if the range were not kept to.
    const std::string pdf_like = "%PDF head " + loose + " and tail";
    const auto file = dir.write("file.pdf", pdf_like);
    std::filesystem::create_directory(dir / "out");
    TaskQueue queue;
    FlateRecompression recompression({{"obj:1 0 R", file, std::nullopt, FileBytes{10, loose.size()}}}, dir / "out",
                                     queue);
    const auto smaller = recompression.smaller();
    ASSERT_EQ(smaller.size(), 1U);
    EXPECT_EQ(read_text_file(smaller.at("obj:1 0 R").data), deflated(text, 9));
    // A stream given by a range shares its file with other data, so the file must survive, unlike
    // the whole-file inputs of the test above.
    EXPECT_EQ(read_text_file(file), pdf_like);
}

// Rows of `width` bytes (`step` bytes a pixel) led by PNG's predictor `kinds[row % 5]`.
std::string predicted(const std::string& plain, std::size_t width, std::size_t step)
{
    std::string out;
    // Expects whole rows: a plain size that is not a multiple of the width would read past its
    // end. Every row grows by one lead byte, so 150 bytes become 151.
    for (std::size_t at = 0, row = 0; at < plain.size(); at += width, ++row) {
        const int kind = static_cast<int>(row % 5);
        out += static_cast<char>(kind);
        for (std::size_t x = 0; x < width; ++x) {
            // Goes through an unsigned byte, because a signed char would turn 200 into -56 and
            // change the averages and the Paeth choice.
            const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(plain[i])); };
            // Neighbours outside the picture count as 0, as PNG has it. Left means the same
            // component of the pixel before, step bytes back, not the byte before.
            const int left = x >= step ? byte(at + x - step) : 0;
            const int up = row > 0 ? byte(at + x - width) : 0;
            const int corner = row > 0 && x >= step ? byte(at + x - width - step) : 0;
            const int p = left + up - corner;
            // Picks the neighbour nearest to p, with ties going to left, then up. With left 11, up
            // 12 and corner 10, p is 13 and the distances are 2, 1 and 3, so up is chosen.
            const int paeth = std::abs(p - left) <= std::abs(p - up) && std::abs(p - left) <= std::abs(p - corner)
                                  ? left
                              : std::abs(p - up) <= std::abs(p - corner) ? up
                                                                         : corner;
            const int guess[] = {0, left, up, (left + up) / 2, paeth};
            // Only the low eight bits are stored, so a difference wraps: 1 - 255 is -254 and is
            // kept as 2. Adding the guess back modulo 256 restores the byte.
            out += static_cast<char>(byte(at + x) - guess[kind]);
        }
    }
    return out;
}

// An RGB picture of smooth stripes, 50 pixels a row.
std::string stripes()
{
    std::string rgb;
    // 40 rows use each of the five predictors eight times. The third component reaches (49 + 39) *
    // 3 = 264 and wraps to 8, so the rows also hold a jump.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            rgb += {static_cast<char>(x * 5), static_cast<char>(y * 6), static_cast<char>((x + y) * 3)};
    return rgb;
}

TEST(RecompressFlate, UndoesEachPngPredictor)
{
    const std::string rgb = stripes();
    const std::string data = deflated(predicted(rgb, 150, 3), 6);
    // The data is 40 rows of 151 bytes, 6040 in all. For a width of 51 pixels a row would take 154
    // bytes, which does not divide 6040.
    EXPECT_EQ(unpredicted(data, {3, 8, 50}), rgb);
    // Rows that do not fit the stated width, or an unknown predictor, are left alone.
    EXPECT_FALSE(unpredicted(data, {3, 8, 51}));
    std::string unknown = predicted(rgb, 150, 3);
    // Byte 0 is the first row's predictor, and PNG defines only 0 to 4.
    unknown[0] = 7;
    EXPECT_FALSE(unpredicted(deflated(unknown, 6), {3, 8, 50}));
}

// Data whose predictors cost more than they save comes out without them, as qpdf
// writes it, when that is the smallest.
TEST(RecompressFlate, KeepsPredictorsOnlyWhereTheyPay)
{
    const testing::ScratchDir dir;
    std::string flat(std::size_t{150} * 200, '\0');
    // The phrase has 15 characters and 15 divides 150, so all rows are alike. Without predictors
    // that is one short repeat; with them the rows take several forms and gain lead bytes.
    for (std::size_t i = 0; i < flat.size(); ++i)
        flat[i] = static_cast<char>("lantern harbour"[i % 15]);
    const auto file = dir.write("flat", deflated(predicted(flat, 150, 3), 1));
    std::filesystem::create_directory(dir / "out");
    TaskQueue queue;
    FlateRecompression recompression({{"obj:1 0 R", file, PngRows{3, 8, 50}, std::nullopt}}, dir / "out", queue);
    const auto smaller = recompression.smaller();
    ASSERT_EQ(smaller.size(), 1U);
    // The flag tells the caller that the written data no longer has lead bytes, which the
    // comparison with the plain rows confirms.
    EXPECT_TRUE(smaller.at("obj:1 0 R").unpredicted);
    EXPECT_EQ(inflated(read_text_file(smaller.at("obj:1 0 R").data), flat.size()), flat);
}

// Large pictures, past the size where a quick deflate picks the form to deflate at level
// 9 when one is clearly smaller: each comes out as level 9 makes its smaller form.
TEST(RecompressFlate, LargeRowsComeOutInTheirSmallerForm)
{
    constexpr std::size_t kWidth = 700; // RGB pixels
    constexpr std::size_t kHeight = 600;
    constexpr std::size_t kRow = kWidth * 3;
    std::string ramps(kRow * kHeight, '\0');
    std::string curved(ramps.size(), '\0');
    std::string tiled(ramps.size(), '\0');
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kRow; ++x) {
            const std::size_t at = y * kRow + x;
            // Every row is one more than the row above it, so the Up predictor turns a whole row
            // into ones, while the plain rows show little repetition.
            ramps[at] = static_cast<char>((x * 7919 * x + x * 31) % 251 + y); // each column its own ramp
            curved[at] = static_cast<char>((x * x / 7 + y * y / 5 + x * y / 11) / 97);
            // A row of 2100 bytes holds the phrase exactly 140 times, so the plain rows repeat
            // without a shift.
            tiled[at] = static_cast<char>("lantern harbour"[at % 15]);
        }
    }
    const struct {
        const char* name;
        const std::string& rows;
        bool unpredicted;
    } cases[] = {
        {"predictors pay", ramps, false},
        {"predictors pay a little", curved, false},
        {"predictors cost", tiled, true},
    };
    for (const auto& c : cases) {
        const testing::ScratchDir dir;
        const std::string stored = predicted(c.rows, kRow, 3);
        // Guards the premise of the test: 600 rows of 2101 bytes are 1260600, above the 1048576
        // asked for here. Smaller dimensions would quietly test another path.
        ASSERT_GT(stored.size(), std::size_t{1024} * 1024);
        const auto file = dir.write("rows", deflated(stored, 1));
        std::filesystem::create_directory(dir / "out");
        TaskQueue queue;
        FlateRecompression recompression({{"obj:1 0 R", file, PngRows{3, 8, static_cast<int>(kWidth)}, std::nullopt}},
                                         dir / "out", queue);
        const auto smaller = recompression.smaller();
        ASSERT_EQ(smaller.size(), 1U) << c.name;
        const Recompressed& made = smaller.at("obj:1 0 R");
        EXPECT_EQ(made.unpredicted, c.unpredicted) << c.name;
        const std::string best = deflated(c.unpredicted ? c.rows : stored, 9);
        // Proves that the form the table expects really is the smaller one at level 9, so the flag
        // in the table cannot be wrong unnoticed.
        EXPECT_LT(best.size(), deflated(c.unpredicted ? stored : c.rows, 9).size()) << c.name;
        EXPECT_EQ(read_text_file(made.data), best) << c.name;
    }
}

// A scan's grain deflates poorly, and zlib's level 9 gains nothing on what a writer stored
// at level 9; a large one still comes out smaller.
TEST(RecompressFlate, LargeGrainyDataComesOutSmallerThanLevelNineMakesIt)
{
    const testing::ScratchDir dir;
    std::string grain(std::size_t{1200} * 1000, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < grain.size(); ++i) {
        // A generator with a fixed start gives the same grain on every run; unsigned overflow
        // simply wraps.
        state = state * 1664525U + 1013904223U;
        const int paper = (i / 40) % 9 != 0 ? 235 : 40; // light paper, now and then a dark stroke
        // The noise runs from -12 to 11, so paper lies within 223 to 246 and strokes within 28 to
        // 51. Neither leaves the range of a byte.
        grain[i] = static_cast<char>(paper + static_cast<int>((state >> 16) % 24) - 12);
    }
    const std::string stored = deflated(grain, 9);
    // Shows that a plain second pass at level 9 finds nothing here, so the smaller result below
    // must come from something FlateRecompression does beyond that.
    ASSERT_FALSE(deflated_smaller(stored));
    const auto file = dir.write("grain", stored);
    std::filesystem::create_directory(dir / "out");
    TaskQueue queue;
    FlateRecompression recompression({{"obj:1 0 R", file, std::nullopt, std::nullopt}}, dir / "out", queue);
    const auto smaller = recompression.smaller();
    ASSERT_EQ(smaller.size(), 1U);
    const std::string made = read_text_file(smaller.at("obj:1 0 R").data);
    EXPECT_LT(made.size(), stored.size());
    EXPECT_EQ(smaller.at("obj:1 0 R").size, made.size());
    // The bytes cannot be compared with a level 9 result here, so the test asks that ordinary zlib
    // unpacks them to the same grain.
    EXPECT_EQ(inflated(made, grain.size()), grain);
}

} // namespace
} // namespace ruvo
