/*
 * Follows the links between the parts of an Office Open package and decodes escaped characters in
 * its texts. part_relationships reads a part's .rels file into a list of resolved targets, and the
 * other lookups search such a list by type or id. A reader can go from main_document_part to
 * workbook_links, then ask the result for each worksheet by its relationship id.
 */
#include "sheets/ooxml.h"

#include <cstring>

#include "sheets/workbook.h"
#include "sheets/xml_stream.h"
#include "sheets/zip_package.h"
#include "text/utf8.h"

namespace ruvo::sheets
{
namespace
{

class RelationshipsReader : public XmlHandler
{
  public:
    explicit RelationshipsReader(std::string_view source_folder) : folder_(source_folder) {}
    std::vector<Relationship> found;

    void start(std::string_view, std::string_view name, XmlAttributes attributes) override
    {
        if (name != "Relationship") return;
        const char* mode = xml_attribute(attributes, "TargetMode");
        // External targets lie outside the package, so they have no part name to resolve. A
        // missing TargetMode means internal.
        if (mode != nullptr && std::strcmp(mode, "External") == 0) return;
        const char* id = xml_attribute(attributes, "Id");
        const char* type = xml_attribute(attributes, "Type");
        const char* target = xml_attribute(attributes, "Target");
        if (id == nullptr || type == nullptr || target == nullptr) return;
        found.push_back({id, type, resolve_part_name(folder_, target)});
    }
    void end(std::string_view, std::string_view) override {}

  private:
    std::string folder_;
};

// The code unit of an _xHHHH_ escape at text[i], or -1.
int escape_at(std::string_view text, std::size_t i)
{
    // The length test comes first, so the fixed offsets after it stay in range, even when i is
    // already at the end of the text.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
    int value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hex_digit_value(text[k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// Works in one pass and never rescans its output, so an escaped underscore protects what follows:
// "_x005F_x000D_" becomes the literal text "_x000D_".
std::string decode_ooxml_escapes(std::string text)
{
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const int unit = escape_at(text, i);
        if (unit < 0) {
            out.push_back(text[i++]);
            continue;
        }
        i += 7;
        char32_t code = static_cast<char32_t>(unit);
        // Characters above U+FFFF arrive as two escapes, a high and a low surrogate.
        // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escape_at(text, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                i += 7;
            }
        }
        append_utf8(out, code);
    }
    return out;
}

std::vector<Relationship> part_relationships(const ZipPackage& package, std::string_view part)
{
    const std::string_view folder = part_folder(part);
    // The folder keeps its trailing slash. An empty part name stands for the package itself and
    // leads to "_rels/.rels".
    const std::string rels = std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
    if (!package.has(rels)) return {};
    RelationshipsReader reader(folder);
    parse_xml_part(package, rels, reader);
    return std::move(reader.found);
}

bool relationship_is(const Relationship& relationship, std::string_view kind)
{
    const std::string_view type = relationship.type;
    // Only the last segment counts, because strict and transitional files use different prefixes.
    // The size test guarantees a character to compare with the slash, which stops "sheet" from
    // matching "/worksheet".
    return type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
           type[type.size() - kind.size() - 1] == '/';
}

WorkbookLinks workbook_links(const ZipPackage& package, std::string_view workbook_part)
{
    WorkbookLinks links;
    links.all = part_relationships(package, workbook_part);
    for (const Relationship& r : links.all) {
        if (relationship_is(r, "sharedStrings")) links.shared_strings = r.target;
        if (relationship_is(r, "styles")) links.styles = r.target;
    }
    return links;
}

std::optional<std::string> WorkbookLinks::worksheet(const ZipPackage& package, std::string_view id) const
{
    const Relationship* target = nullptr;
    for (const Relationship& r : all) {
        if (r.id == id) target = &r;
    }
    // The type is tested before the part's presence, so a chart sheet is skipped even if its part
    // is absent. An unknown id throws.
    if (target != nullptr && !relationship_is(*target, "worksheet")) return std::nullopt;
    if (target == nullptr || !package.has(target->target)) throw FormatError("the sheet's part is missing");
    return target->target;
}

std::string main_document_part(const ZipPackage& package, std::string_view fallback)
{
    for (const Relationship& relationship : part_relationships(package, "")) {
        if (relationship_is(relationship, "officeDocument") && package.has(relationship.target)) {
            return relationship.target;
        }
    }
    return std::string(fallback);
}

} // namespace ruvo::sheets
