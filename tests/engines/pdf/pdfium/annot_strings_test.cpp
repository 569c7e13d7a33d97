#include "engines/pdf/pdfium/annot_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ruvo::pdfium
{
namespace
{

// A getter in PDFium's manner over fixed units (the terminating 0 included), that
// may claim another size than it holds.
WideGetter getter_of(std::vector<FPDF_WCHAR> units, std::optional<unsigned long> claimed = std::nullopt)
{
    return [units, claimed](FPDF_WCHAR* buffer, unsigned long bytes) -> unsigned long {
        const unsigned long size = claimed.value_or(units.size() * 2);
        if (buffer != nullptr && bytes >= units.size() * 2) std::ranges::copy(units, buffer);
        return size;
    };
}

TEST(ReadWideString, DecodesUtf16IntoUtf8)
{
    struct Case {
        std::vector<FPDF_WCHAR> units;
        std::string text;
    };
    const Case cases[] = {
        {{'A', 'd', 'a', 0}, "Ada"},
        {{0}, ""},
        {{0x00E9, 0x20AC, 0}, "\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00, 0}, "\xF0\x9F\x98\x80"}, // a surrogate pair
        {{'a', 0xD800, 'b', 0},
         "a\xEF\xBF\xBD"
         "b"},                               // a lone high surrogate
        {{0xDC00, 0}, "\xEF\xBF\xBD"},       // a lone low surrogate
        {{'x', 0xD83D, 0}, "x\xEF\xBF\xBD"}, // cut off after a high surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_wide_string(getter_of(c.units)), c.text) << c.text;
    }
}

TEST(ReadWideString, AnswersNothingWhenTheGetterCannotRead)
{
    EXPECT_EQ(read_wide_string(getter_of({}, 0)), std::nullopt);
    EXPECT_EQ(read_wide_string(getter_of({'a', 0}, 3)), std::nullopt);
    // The size asked first no longer matches the text read second.
    unsigned long calls = 0;
    const WideGetter growing = [&](FPDF_WCHAR*, unsigned long) -> unsigned long { return 4 + 2 * calls++; };
    EXPECT_EQ(read_wide_string(growing), std::nullopt);
}

} // namespace
} // namespace ruvo::pdfium
