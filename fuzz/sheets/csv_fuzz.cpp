/*
 * Reads the input as CSV, writes its rows as text and reads that text again; an exception from any
 * step ends the run.
 */
#include <string_view>

#include "sheets/read.h"
#include "sheets/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ruvo::Sheet sheet = ruvo::read_csv_bytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    // The writer must take whatever the reader produced.
    const std::string text = ruvo::csv_text(sheet.rows);
    (void)ruvo::read_csv_bytes(text, "again");
    return 0;
}
