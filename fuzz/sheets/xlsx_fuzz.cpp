/*
 * Passes the raw input, with no package built around it, to read_workbook.
 */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ruvo::fuzz::read_workbook(data, size, "xlsx");
    return 0;
}
