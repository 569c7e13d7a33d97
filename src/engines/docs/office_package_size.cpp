#include "engines/docs/office_package_size.h"

#include <string>
#include <string_view>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "sheets/zip_package.h"

namespace ruvo
{
namespace
{

// Parts this small are counted without a look: together they never matter.
constexpr std::uint64_t kCountedUnread = 64 * 1024;
// Enough of a part to see past a byte-order mark and white space to its first sign.
constexpr std::size_t kMarkupHeadBytes = 1024;

std::string_view skip_blanks(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(std::string_view(" \t\r\n\0", 5));
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Whether a part that starts so can be markup: white space (in UTF-8, UTF-16 or UTF-32,
// whose zero bytes are skipped with it), a byte-order mark, then "<". A part that is
// all white space as far as it was read is taken for markup.
bool may_be_markup(std::string_view head)
{
    head = skip_blanks(head);
    for (const std::string_view mark : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"}) {
        if (head.starts_with(mark)) {
            head = skip_blanks(head.substr(mark.size()));
            break;
        }
    }
    return head.empty() || head.front() == '<';
}

std::string part_head(const sheets::ZipPackage& package, const sheets::ZipPart& part)
{
    sheets::ZipPartReader reader = package.open(part);
    std::string head(kMarkupHeadBytes, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const std::size_t n = reader.read(head.data() + got, head.size() - got);
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    return head;
}

bool counts_as_markup(const sheets::ZipPackage& package, const sheets::ZipPart& part)
{
    if (part.size <= kCountedUnread) return true;
    try {
        return may_be_markup(part_head(package, part));
    } catch (const std::exception&) {
        // A part that cannot be read is LibreOffice's to refuse; its size still counts.
        return true;
    }
}

} // namespace

void check_office_package_size(const std::filesystem::path& input)
{
    std::uint64_t markup = 0;
    try {
        const sheets::ZipPackage package(input);
        for (const sheets::ZipPart& part : package.parts()) {
            if (!counts_as_markup(package, part)) continue;
            // Sizes near 2^64 are lies; added up they must not wrap round to a small total.
            markup = part.size > UINT64_MAX - markup ? UINT64_MAX : markup + part.size;
        }
    } catch (const std::exception&) {
        // No ZIP package: LibreOffice reads the file itself.
        return;
    }
    if (markup > office_xml_limit) throw EngineError::message(std::string(document_memory_message));
}

} // namespace ruvo
