#pragma once
// Pieces that the XML and binary Office Open packages (XLSX, XLSB) share.

#include <string>
#include <string_view>
#include <vector>

namespace ruvo::sheets {

class ZipPackage;

struct Relationship {
    std::string id, type, target;  // target already resolved to a part name
};

// The package's main document part, from the package relationships; `fallback` when none is named.
std::string main_document_part(const ZipPackage& package, std::string_view fallback);
// The relationships of a part ("xl/_rels/workbook.xml.rels" for "xl/workbook.xml"); none when absent.
std::vector<Relationship> part_relationships(const ZipPackage& package, std::string_view part);
// True when the relationship type ends with "/{kind}" (e.g. "worksheet", "sharedStrings").
bool relationship_is(const Relationship& relationship, std::string_view kind);

// Decodes the _xHHHH_ escapes that Office writes for characters XML cannot carry.
std::string decode_ooxml_escapes(std::string text);

// Appends a code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ruvo::sheets
