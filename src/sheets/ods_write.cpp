/*
 * Builds an OpenDocument spreadsheet in memory, then writes it out in one go. write_ods opens the
 * target, has ods_content_xml turn the sheets into one XML string, and packs that string with two
 * fixed parts into a zip archive. ods_content_xml walks sheets, rows and cells in order, and
 * append_cell adds one element per cell according to its kind.
 */
#include "sheets/ods_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"
#include "sheets/zip_package.h"
#include "text/markup.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";
// Lists the package itself and content.xml. The media type of "/" has to match kMimeType, and a
// part added in write_ods needs its own entry here.
constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
constexpr std::string_view kContentOpening =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet>)";
constexpr std::string_view kContentClosing = "</office:spreadsheet></office:body></office:document-content>";

// A number is written twice: office:value holds the value to calculate with, text:p the text
// shown. They differ for negative zero, which gives "-0" in the attribute and "0" in the
// paragraph.
void append_cell(std::string& out, const Cell& cell)
{
    switch (cell.kind()) {
    case Cell::Kind::Empty:
        out += "<table:table-cell/>";
        break;
    case Cell::Kind::Text:
        out += R"(<table:table-cell office:value-type="string"><text:p>)";
        append_markup_text(out, cell.as_text());
        out += "</text:p></table:table-cell>";
        break;
    case Cell::Kind::Number:
        out += R"(<table:table-cell office:value-type="float" office:value=")";
        out += shortest_decimal(cell.as_number());
        out += R"("><text:p>)";
        out += cell_text(cell);
        out += "</text:p></table:table-cell>";
        break;
    case Cell::Kind::Bool:
        out += R"(<table:table-cell office:value-type="boolean" office:boolean-value=")";
        out += cell.as_bool() ? "true" : "false";
        out += R"("><text:p>)";
        out += cell.as_bool() ? "TRUE" : "FALSE";
        out += "</text:p></table:table-cell>";
        break;
    }
}

} // namespace

EngineError ods_write_error(std::string_view reason)
{
    return EngineError::message("could not write the ODS file: " + std::string(reason));
}

std::string ods_content_xml(const std::vector<Sheet>& sheets)
{
    std::string out(kContentOpening);
    const std::vector<std::string> names = sheet_names(sheets);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += R"(<table:table table:name=")";
        append_markup_text(out, names[i]);
        out += R"(">)";
        // An OpenDocument table needs at least one row, so a sheet without rows gets a single
        // empty cell.
        if (sheets[i].rows.empty()) out += "<table:table-row><table:table-cell/></table:table-row>";
        for (const Row& row : sheets[i].rows) {
            out += "<table:table-row>";
            for (const Cell& cell : row)
                append_cell(out, cell);
            out += "</table:table-row>";
        }
        out += "</table:table>";
    }
    out += kContentClosing;
    return out;
}

void write_ods(const std::vector<Sheet>& sheets, const std::filesystem::path& path)
{
    // Opening first makes an unwritable path fail before any XML is built.
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) throw EngineError::io(errno);
    const std::string content = ods_content_xml(sheets);
    // OpenDocument wants mimetype as the first entry and uncompressed, so that the type can be
    // read from the file's leading bytes. Keep it ahead of the others.
    sheets::ZipBuilder package(ods_write_error);
    package.add("mimetype", kMimeType, false);
    package.add("META-INF/manifest.xml", kManifest, true);
    package.add("content.xml", content, true);
    write_all(file.get(), package.finish());
}

} // namespace ruvo
