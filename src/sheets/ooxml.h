#pragma once
// Pieces that the XML and binary Office Open packages (XLSX, XLSB) share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::sheets
{

class ZipPackage;

struct Relationship {
    std::string id, type, target; // target already resolved to a part name
};

// The package's main document part, from the package relationships; `fallback` when none is named.
std::string main_document_part(const ZipPackage& package, std::string_view fallback);
// The relationships of a part ("xl/_rels/workbook.xml.rels" for "xl/workbook.xml"); none when absent.
std::vector<Relationship> part_relationships(const ZipPackage& package, std::string_view part);
// True when the relationship type ends with "/{kind}" (e.g. "worksheet", "sharedStrings").
bool relationship_is(const Relationship& relationship, std::string_view kind);

// What a workbook part links to: its shared strings, its styles and its sheets.
struct WorkbookLinks {
    std::vector<Relationship> all;
    std::string shared_strings, styles; // part names, "" when the workbook has none

    // The worksheet part of the sheet listed with this relationship id; nothing for a
    // chart or dialog sheet, which holds no cells. FormatError when the part is missing.
    std::optional<std::string> worksheet(const ZipPackage& package, std::string_view id) const;
};
WorkbookLinks workbook_links(const ZipPackage& package, std::string_view workbook_part);

// Decodes the _xHHHH_ escapes that Office writes for characters XML cannot carry.
std::string decode_ooxml_escapes(std::string text);

} // namespace ruvo::sheets
