// The input is a worksheet's XML, read inside a fixed package with shared strings and a date style.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Serves both as the workbook's r namespace and as the stem of each relationship type below.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Ids tie the parts together: the sheet's r:id s1 is the entry in workbook.xml.rels that
    // targets sheet1.xml, so ids, targets and entry names must change together. Cells in the input
    // can point into both tables by index: t="s" with value 0 names the string holding the _x0041_
    // escape, 1 the one with a rich run and phonetic text; s="1" names format 164, yyyy-mm-dd, and
    // s="2" the built-in date format 14.
    ruvo::fuzz::read_package(
        {{"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"S\" r:id=\"s1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
                                            "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                            "<Relationship Id=\"s2\" Type=\"" +
                                            rel +
                                            "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                            "<Relationship Id=\"s3\" Type=\"" +
                                            rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml", "<sst><si><t>a_x0041_</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>"},
         {"xl/styles.xml",
          "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", std::string(reinterpret_cast<const char*>(data), size)}},
        "xlsx");
    return 0;
}
