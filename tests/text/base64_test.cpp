/*
 * Checks the Base64 encoder and decoder against fixed pairs in both directions, and that the
 * decoder refuses other spellings.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(Base64, EncodesAndDecodesWithTheStandardAlphabetAndPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xD8\xFF", "/9j/"},
        {std::string("\xFB\xEF\xBE", 3), "++++"},
        {std::string("\0\x10", 2), "ABA="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text) << text;
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
    // 1000 bytes make 334 groups of three, the last one padded, at four characters each: 1336.
    EXPECT_EQ(base64_encode(std::string(1000, 'x')).size(), 1336u);
}

TEST(Base64, DecodesOnlyCanonicalText)
{
    // "Zh==" differs from "Zg==" only in the four leftover bits, which must be zero.
    for (const char* text :
         {"Zg", "Zg=", "Z===", "Zg==\n", "Z g==", "data:image/png;base64,Zg==", "Zh==", "Zg==Zg==", "Zm*v"})
        EXPECT_FALSE(base64_decode(text)) << text;
}

} // namespace
} // namespace ruvo
