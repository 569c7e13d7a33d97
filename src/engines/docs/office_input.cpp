#include "engines/docs/office_input.h"

#include <array>

#include "core/error.h"
#include "fs/text_file.h"
#include "sheets/zip_package.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Enough of the file to tell a container by its signature and a text by its bytes.
constexpr std::size_t kHeadBytes = 4096;
// A package's list of content types is a few kilobytes; a longer one is read no further.
constexpr std::size_t kContentTypesBytes = 4 * 1024 * 1024;

using Markers = std::array<std::string_view, 2>;

std::string_view skip_bom_and_space(std::string_view text)
{
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool is_compound_file(std::string_view head)
{
    return head.starts_with("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1");
}

bool is_rtf(std::string_view head)
{
    return skip_bom_and_space(head).starts_with("{\\rtf");
}

bool is_markup(std::string_view head)
{
    return skip_bom_and_space(head).starts_with('<');
}

// Text as a spreadsheet program saves tables: no control bytes but the layout ones.
bool is_plain_text(std::string_view head)
{
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    }
    return !head.empty();
}

// Excel 2.x to 4.0 wrote no compound file: the workbook starts with its BOF record.
bool is_old_excel(std::string_view head)
{
    return head.size() >= 4 && head[0] == '\x09' && (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04');
}

std::string part_start(const sheets::ZipPackage& package, std::string_view name, std::size_t limit)
{
    sheets::ZipPartReader reader = package.open(name);
    std::string bytes;
    char buffer[16384];
    while (bytes.size() < limit) {
        const std::size_t got = reader.read(buffer, sizeof buffer);
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

// An Office Open XML package whose content types name a main part of the kind
// ("wordprocessingml." for Word, "ms-word." for its macro-enabled forms).
bool is_office_package(const fs::path& path, std::string_view head, const Markers& markers)
{
    if (!head.starts_with("PK\x03\x04")) return false;
    try {
        const sheets::ZipPackage package(path);
        if (!package.has("[Content_Types].xml")) return false;
        const std::string types = part_start(package, "[Content_Types].xml", kContentTypesBytes);
        for (const std::string_view marker : markers) {
            if (types.find(marker) != std::string::npos) return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// An OpenDocument package of the kind: its "mimetype" part names it ("...text",
// "...text-template"); a package without one is taken by its content.
bool is_open_document(const fs::path& path, std::string_view head, std::string_view media_type)
{
    if (!head.starts_with("PK\x03\x04")) return false;
    try {
        const sheets::ZipPackage package(path);
        if (!package.has("mimetype")) return package.has("content.xml");
        const std::string type = part_start(package, "mimetype", 256);
        return type == media_type || type.starts_with(std::string(media_type) + "-");
    } catch (const std::exception&) {
        return false;
    }
}

constexpr Markers kWord = {"wordprocessingml.", "ms-word."};
constexpr Markers kExcel = {"spreadsheetml.", "ms-excel."};
constexpr Markers kPowerPoint = {"presentationml.", "ms-powerpoint."};
constexpr std::string_view kOdfText = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kOdfSpreadsheet = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOdfPresentation = "application/vnd.oasis.opendocument.presentation";

// An Office package of the kind, or a compound file: Office keeps a password-protected
// package in one, and LibreOffice names that cause itself.
template <const Markers& markers> bool package_or_compound(const fs::path& path, std::string_view head)
{
    return is_compound_file(head) || is_office_package(path, head, markers);
}

template <const std::string_view& media_type> bool open_document(const fs::path& path, std::string_view head)
{
    return is_open_document(path, head, media_type);
}

// What Word and LibreOffice open under the name .doc: its own files, RTF and web pages.
bool word_97(const fs::path& path, std::string_view head)
{
    return package_or_compound<kWord>(path, head) || is_rtf(head) || is_markup(head);
}

// What opens under the name .xls: its own files, old workbooks, web pages and text tables.
bool excel_97(const fs::path& path, std::string_view head)
{
    return package_or_compound<kExcel>(path, head) || is_old_excel(head) || is_markup(head) || is_plain_text(head);
}

bool rtf(const fs::path&, std::string_view head)
{
    return is_rtf(head);
}

struct OfficeKind {
    std::string_view extension;
    std::string_view refusal;
    bool (*accepts)(const fs::path& path, std::string_view head);
};

constexpr std::array kOfficeKinds = {
    OfficeKind{"docx", "not a Word document", package_or_compound<kWord>},
    OfficeKind{"doc", "not a Word document", word_97},
    OfficeKind{"xlsx", "not an Excel workbook", package_or_compound<kExcel>},
    OfficeKind{"xlsm", "not an Excel workbook", package_or_compound<kExcel>},
    OfficeKind{"xls", "not an Excel workbook", excel_97},
    OfficeKind{"pptx", "not a PowerPoint presentation", package_or_compound<kPowerPoint>},
    OfficeKind{"ppt", "not a PowerPoint presentation", package_or_compound<kPowerPoint>},
    OfficeKind{"odt", "not an OpenDocument text", open_document<kOdfText>},
    OfficeKind{"ods", "not an OpenDocument spreadsheet", open_document<kOdfSpreadsheet>},
    OfficeKind{"odp", "not an OpenDocument presentation", open_document<kOdfPresentation>},
    OfficeKind{"rtf", "not an RTF document", rtf},
};

} // namespace

void check_office_input(const fs::path& input, std::string_view kind)
{
    for (const OfficeKind& row : kOfficeKinds) {
        if (row.extension != kind) continue;
        if (!row.accepts(input, read_file_start(input, kHeadBytes)))
            throw EngineError::unsupported(std::string(row.refusal));
        return;
    }
}

} // namespace ruvo
