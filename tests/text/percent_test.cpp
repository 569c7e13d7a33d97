/*
 * Checks percent-encoding, with and without characters to keep, and decoding, where a plus becomes
 * a space only on request.
 */
#include "text/percent.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(Percent, EncodesAllButTheUnreservedAndTheKeptAndDecodesBack)
{
    const std::string bytes = "/a b/\xC3\xBC:%+?#~";
    EXPECT_EQ(percent_encode(bytes), "%2Fa%20b%2F%C3%BC%3A%25%2B%3F%23~");
    EXPECT_EQ(percent_encode(bytes, "/:"), "/a%20b/%C3%BC:%25%2B%3F%23~");
    EXPECT_EQ(percent_decoded(percent_encode(bytes)), bytes);
    EXPECT_EQ(percent_decoded("a+b%2Bc"), "a+b+c");
    EXPECT_EQ(percent_decoded("a+b%2Bc", true), "a b+c");
    // A percent sign without two hex digits after it stays as it is.
    EXPECT_EQ(percent_decoded("100%%4%zz"), "100%%4%zz");
}

} // namespace
} // namespace ruvo
