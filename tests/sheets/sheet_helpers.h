/*
 * Gives the spreadsheet tests short cell constructors, readable failure output and workbook files
 * built from XML fragments. Tests compare the rows they read with rows made by T, N, B and E, and
 * GoogleTest prints a mismatch through the PrintTo overloads. Both package builders wrap the
 * caller's fragment in the fixed parts a reader needs and pass the entries to write_zip, which
 * replaces whatever is at the path. Fragments go in unescaped and unchecked, which is what lets a
 * test write damaged XML.
 */
#pragma once
// Small builders for the spreadsheet tests.

#include <zip.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "sheets/sheet.h"
#include "support/error_text.h"

namespace ruvo
{

// Readable cells in test failures.
inline void PrintTo(const Cell& cell, std::ostream* out)
{
    // GoogleTest finds this overload by argument-dependent lookup, so it must stay in namespace
    // ruvo beside Cell and not move into ruvo::testing. The kind is printed with the value because
    // Text("1") and Number(1) are different cells.
    switch (cell.kind()) {
    case Cell::Kind::Empty:
        *out << "Empty";
        break;
    case Cell::Kind::Text:
        *out << "Text(\"" << cell.as_text() << "\")";
        break;
    case Cell::Kind::Number:
        *out << "Number(" << shortest_decimal(cell.as_number()) << ")";
        break;
    case Cell::Kind::Bool:
        *out << (cell.as_bool() ? "Bool(true)" : "Bool(false)");
        break;
    }
}

inline void PrintTo(const Sheet& sheet, std::ostream* out)
{
    *out << "Sheet \"" << sheet.name << "\" {";
    for (const Row& row : sheet.rows) {
        *out << " [";
        for (const Cell& cell : row) {
            PrintTo(cell, out);
            *out << " ";
        }
        *out << "]";
    }
    *out << " }";
}

} // namespace ruvo

namespace ruvo::testing
{

// Keeps the text as it is, without reading numbers from it: T("1") is not equal to N(1).
inline Cell T(std::string text)
{
    return Cell::text(std::move(text));
}
inline Cell N(double value)
{
    return Cell::number(value);
}
inline Cell B(bool value)
{
    return Cell::boolean(value);
}
// A default-constructed cell is Empty, which differs from T("").
inline Cell E()
{
    return Cell();
}

// Writes a ZIP archive with these entries, in order.
inline void write_zip(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE discards an archive already at the path, so a test can write the same file name
    // again in a loop.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, bytes] : entries) {
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it. The bytes are read when the archive is closed, so entries must stay alive and
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, 0) < 0) {
            throw std::runtime_error("zip_file_add failed");
        }
    }
    // The file is written here and not when entries are added, so a path that cannot be written
    // may show up as late as this call.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

// A minimal XLSX package with one sheet whose <sheetData> holds `sheet_data`,
// after the worksheet's other elements `sheet_head` (a <dimension>, say), with
// these shared strings and styles parts when given.
inline void write_minimal_xlsx(const std::filesystem::path& path, const std::string& sheet_data,
                               const std::string& shared_strings = "", const std::string& sheet_head = "",
                               const std::string& styles = "")
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A reader follows the chain from _rels/.rels to the workbook, then from the sheet's r:id "s1"
    // through the workbook's relationships to sheet1.xml. The links to shared strings and styles
    // are there even when those parts are not written, so a reader must accept a link without its
    // part.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"s2\" Type=\"" + rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"s3\" Type=\"" + rel +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main + "\">" + sheet_head + "<sheetData>" + sheet_data + "</sheetData></worksheet>"},
    };
    // An empty string means that the part is left out, not that an empty part is written.
    if (!shared_strings.empty()) entries.emplace_back("xl/sharedStrings.xml", shared_strings);
    if (!styles.empty()) entries.emplace_back("xl/styles.xml", styles);
    write_zip(path, entries);
}

// A minimal ODS package whose spreadsheet body holds `tables`.
inline void write_ods_content(const std::filesystem::path& path, const std::string& tables)
{
    // Declares the office, table and text prefixes, so fragments can use them without declarations
    // of their own.
    const std::string opening =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)";
    const std::string closing = "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype entry goes first, where OpenDocument packages carry it.
    write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                     {"content.xml", opening + tables + closing}});
}

} // namespace ruvo::testing
