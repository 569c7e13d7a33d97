// The input is an ODS package's content.xml.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The mimetype entry stands first, as ODF asks of a package; zip_package keeps this order and
    // stores both entries uncompressed.
    ruvo::fuzz::read_package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                              {"content.xml", std::string(reinterpret_cast<const char*>(data), size)}},
                             "ods");
    return 0;
}
