/*
 * Parses each text as a signed 64-bit and as an unsigned 32-bit number, expecting an empty
 * optional unless the whole text is a number within that type.
 */
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ruvo
{
namespace
{

TEST(Decimal, WholeTextsOnlyWithinTheType)
{
    // 4294967296 is one past the 32-bit maximum, so only the signed parse takes it; the twenty
    // nines overflow both. One leading plus is accepted, but not before a minus.
    const struct {
        const char* text;
        std::optional<std::int64_t> as_signed;
        std::optional<std::uint32_t> as_unsigned;
    } cases[] = {
        {"42", 42, 42U},
        {"+42", 42, 42U},
        {"-42", -42, std::nullopt},
        {"+-42", std::nullopt, std::nullopt},
        {"007", 7, 7U},
        {"4294967296", 4294967296LL, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_decimal<std::int64_t>(c.text), c.as_signed) << c.text;
        EXPECT_EQ(parse_decimal<std::uint32_t>(c.text), c.as_unsigned) << c.text;
    }
}

} // namespace
} // namespace ruvo
