// The input is the BIFF8 or BIFF5 record stream that an XLS file keeps in its compound file.
#include <cstdint>
#include <string_view>

#include "sheets/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ruvo::sheets::SheetCollector sheets;
    try {
        ruvo::sheets::read_biff(std::string_view(reinterpret_cast<const char*>(data), size), sheets);
    } catch (const ruvo::sheets::FormatError&) {
    }
    return 0;
}
