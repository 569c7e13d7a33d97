#include "sheets/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "sheets/workbook.h"

namespace ruvo::sheets
{
namespace
{

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv's name for the code page. Excel writes 367 for plain ASCII and the 32768s
// for the Macintosh sets; the rest are Windows code pages, named CPnnnn.
std::string iconv_name(std::uint16_t number)
{
    switch (number) {
    case 367:
        return "CP1252"; // ASCII: its superset keeps stray high bytes readable
    case 1361:
        return "JOHAB";
    case 10000:
    case 32768:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 32769:
        return "CP1252";
    default:
        return "CP" + std::to_string(number);
    }
}

iconv_t open_converter(std::uint16_t number)
{
    // UTF-16 (1200) is no 8-bit set: a BIFF5 file that names it is wrong, so Excel's default stands in.
    if (number != 1200) {
        if (const iconv_t converter = ::iconv_open("UTF-8", iconv_name(number).c_str()); converter != kNoConverter) {
            return converter;
        }
    }
    const iconv_t fallback = ::iconv_open("UTF-8", "CP1252");
    if (fallback == kNoConverter) throw FormatError("the system cannot decode the workbook's code page");
    return fallback;
}

} // namespace

CodePage::CodePage(std::uint16_t number) : converter_(open_converter(number)) {}

CodePage::~CodePage()
{
    ::iconv_close(static_cast<iconv_t>(converter_));
}

std::string CodePage::decode(std::string_view bytes) const
{
    std::string text;
    const auto converter = static_cast<iconv_t>(converter_);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr); // a fresh shift state per text
    char* in = const_cast<char*>(bytes.data());             // iconv's signature; it does not write the input
    std::size_t in_left = bytes.size();
    char buffer[1024];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t done = ::iconv(converter, &in, &in_left, &out, &out_left);
        const int error = errno;
        text.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
        // EILSEQ: a byte the code page does not define; EINVAL: a double-byte character cut at the end.
        text.append("\xEF\xBF\xBD");
        ++in;
        --in_left;
    }
    return text;
}

} // namespace ruvo::sheets
