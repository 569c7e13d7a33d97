/*
 * Checks that Flate data is deflated again at zlib's level 9 and kept only when that makes it
 * smaller. Helpers build streams at a chosen level from repetitive page content and inflate
 * results to compare them with the source. The first test works on strings in memory, the second
 * on files, where the inputs are also removed.
 */
#include "engines/pdf/recompress_flate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "fs/text_file.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

std::string deflated(const std::string& data, int level)
{
    // compressBound gives the worst-case size for the buffer. compress2 then writes the real
    // length back, and the string is cut to it.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string inflated(const std::string& data, std::size_t size)
{
    // The size has to be at least the inflated length, or uncompress reports an error and the
    // check fails.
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
    EXPECT_EQ(*again, deflated(text, 9));
    EXPECT_LT(again->size(), loose.size());
    EXPECT_EQ(inflated(*again, text.size()), text);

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
    // One input for each outcome: one that shrinks, one already at level 9 and one that is not
    // Flate. Only the first may appear in the result, under its object key.
    FlateRecompression recompression({{"obj:1 0 R", loose}, {"obj:2 0 R", tight}, {"obj:3 0 R", broken}}, dir / "out",
                                     {});
    const auto smaller = recompression.smaller();
    ASSERT_EQ(smaller.size(), 1U);
    EXPECT_EQ(read_text_file(smaller.at("obj:1 0 R")), deflated(text, 9));
    // All three inputs are gone, including the two that gave no output, so a caller must not count
    // on reading them afterwards.
    for (const auto& read : {loose, tight, broken})
        EXPECT_FALSE(std::filesystem::exists(read)) << read;
}

} // namespace
} // namespace ruvo
