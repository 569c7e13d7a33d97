/*
 * Builds tiny TIFF structures byte by byte, in both byte orders, and runs three functions over
 * them: one reads the orientation, one judges whether the block is readable and one sets the
 * orientation to upright in place. The table from cases() feeds both the reading test and the
 * rewriting test, so a row added there is checked twice. The readability test picks its blocks
 * itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "picture/exif/exif_block.h"

namespace ruvo
{
namespace
{

std::string le16(unsigned v)
{
    // The braces make a string of exactly two characters, zero bytes included. The casts keep the
    // low eight bits, which lets le32 pass its whole value for the lower half.
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
std::string le32(unsigned v)
{
    return le16(v) + le16(v >> 16);
}
std::string be16(unsigned v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be32(unsigned v)
{
    return be16(v >> 16) + be16(v);
}

// A first directory at offset 8 with a resolution entry and then the orientation entry.
std::string little(unsigned orientation, unsigned type = 3, unsigned count = 1)
{
    // The explicit length 4 keeps the header's closing zero byte. The entries start at bytes 10
    // and 22, which puts the orientation value at bytes 30 and 31 of 38.
    return std::string("II*\0", 4) + le32(8) + le16(2) + le16(0x011A) + le16(5) + le32(1) + le32(0) + le16(0x0112) +
           le16(type) + le32(count) + le16(orientation) + le16(0) + le32(0);
}

std::string big(unsigned orientation)
{
    return std::string("MM\0*", 4) + be32(8) + be16(1) + be16(0x0112) + be16(3) + be32(1) + be16(orientation) +
           be16(0) + be32(0);
}

struct Case {
    const char* name;
    std::string block;
    // Empty where no orientation can be read; the rewriting test then expects the block to stay as
    // it was.
    std::optional<unsigned> orientation;
};

std::vector<Case> cases()
{
    // The 31-byte cut below keeps half of the value; the 32-byte cut keeps all of it and loses
    // just the entry's two padding bytes.
    const std::string whole = little(6);
    return {
        {"little endian", little(6), 6},
        {"big endian", big(8), 8},
        {"value outside 1 to 8 is still reported", big(300), 300},
        {"no orientation entry",
         std::string("II*\0", 4) + le32(8) + le16(1) + le16(0x011A) + le16(5) + le32(1) + le32(0) + le32(0),
         std::nullopt},
        {"entry of another type", little(6, 4), std::nullopt},
        {"entry with two values", little(6, 3, 2), std::nullopt},
        // Cut just before the orientation value's second byte: the value lies partly outside.
        {"value outside the block", whole.substr(0, 8 + 2 + 12 + 9), std::nullopt},
        {"value at the very end", whole.substr(0, 8 + 2 + 12 + 10), 6},
        {"directory past the end", std::string("II*\0", 4) + le32(4000), std::nullopt},
        {"directory offset near 4 GiB", std::string("MM\0*", 4) + be32(0xFFFFFFFE) + "xxxx", std::nullopt},
        {"entry count past the end", std::string("II*\0", 4) + le32(8) + le16(60000) + le16(0x0112), std::nullopt},
        {"not a TIFF structure", "Exif\0\0II*\0", std::nullopt},
        {"empty", "", std::nullopt},
    };
}

TEST(ExifBlock, ReadsTheOrientationOfTheFirstDirectoryInBothByteOrders)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exif_orientation(c.block), c.orientation);
    }
}

// Stricter than reading the orientation: the 33-byte cut holds the complete value, yet the last
// entry needs 34 bytes.
TEST(ExifBlock, CallsReadableOnlyBlocksWhoseFirstDirectoryLiesInside)
{
    const std::string whole = little(6);
    EXPECT_TRUE(exif_is_readable(whole));
    EXPECT_TRUE(exif_is_readable(big(1)));
    // The last entry's bytes reach past the end of the block.
    EXPECT_FALSE(exif_is_readable(whole.substr(0, 8 + 2 + 12 + 11)));
    EXPECT_FALSE(exif_is_readable(std::string("II*\0", 4) + le32(4000)));
    // Adding the two bytes of the entry count to this offset in 32 bits would wrap to 0 and seem
    // to lie inside.
    EXPECT_FALSE(exif_is_readable(std::string("MM\0*", 4) + be32(0xFFFFFFFE) + "xxxx"));
    EXPECT_FALSE(exif_is_readable("Exif\0\0II*\0"));
}

TEST(ExifBlock, SetsUprightInTheBlocksByteOrderAndChangesNothingElse)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string block = c.block;
        exif_set_upright(block);
        ASSERT_EQ(block.size(), c.block.size());
        // Only the two bytes of the value may differ.
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (block[i] != c.block[i]) changed.push_back(i);
        }
        if (!c.orientation) {
            EXPECT_EQ(block, c.block);
            continue;
        }
        EXPECT_EQ(exif_orientation(block), 1u);
        // The rows with an orientation start from 6, 8 or 300, so something must change: one byte
        // for 6 and 8, both for 300, which is 0x012C.
        ASSERT_FALSE(changed.empty());
        EXPECT_LE(changed.back() - changed.front(), 1u);
    }
}

} // namespace
} // namespace ruvo
