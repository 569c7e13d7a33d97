// The input is split at the first "|||" into a workbook.bin and a sheet1.bin,
// read inside a fixed package (shared strings and styles empty).
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find("|||");
    const std::string workbook = cut == std::string::npos ? input : input.substr(0, cut);
    const std::string sheet = cut == std::string::npos ? std::string() : input.substr(cut + 3);
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ruvo::fuzz::read_package(
        {{"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>"},
         {"xl/_rels/workbook.bin.rels", "<Relationships><Relationship Id=\"rId2\" Type=\"" + rel +
                                            "/worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>"},
         {"xl/workbook.bin", workbook},
         {"xl/worksheets/sheet1.bin", sheet}},
        "xlsb");
    return 0;
}
