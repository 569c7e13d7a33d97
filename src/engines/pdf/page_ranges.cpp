/*
 * Turns a split mode into page groups counted from 1 with both ends included: one per page, blocks
 * of n pages, or the ranges a user typed. split_groups picks the branch; for typed text, ranges
 * cuts at the commas and parse_piece reads each piece through parse_page_number, then checks it
 * against the page count. Typed groups keep their order, and overlapping or repeated ones are all
 * kept.
 */
#include "engines/pdf/page_ranges.h"

#include "core/error.h"
#include "text/decimal.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

std::vector<PageGroup> every_n(std::uint32_t n, std::uint32_t count)
{
    std::vector<PageGroup> groups;
    // 64-bit so that a huge n cannot wrap the next start around.
    for (std::uint64_t start = 1; start <= count; start += n) {
        // The last block is cut at the end of the document: n = 3 over 8 pages gives 1-3, 4-6 and
        // 7-8.
        const std::uint64_t last = std::min<std::uint64_t>(start + n - 1, count);
        groups.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(last)});
    }
    return groups;
}

PageGroup parse_piece(std::string_view piece, std::uint32_t count)
{
    PageGroup group;
    if (const std::size_t dash = piece.find('-'); dash != std::string_view::npos) {
        const std::string_view start = trim_space(piece.substr(0, dash));
        // An open start is page 1, so it is caught before parse_page_number would turn it into the
        // last page. With 10 pages, "-3" is 1-3 and "8-" is 8-10.
        group.first = start.empty() ? 1 : parse_page_number(start, count);
        group.last = parse_page_number(piece.substr(dash + 1), count);
    } else {
        group.first = group.last = parse_page_number(piece, count);
    }
    // parse_page_number checks no bounds, so page 0, reversed ends such as 5-3 and pages past the
    // count are refused here.
    if (group.first < 1 || group.first > group.last || group.last > count)
        throw EngineError::invalid_options("\"" + std::string(piece) + "\" is outside pages 1-" +
                                           std::to_string(count));
    return group;
}

std::vector<PageGroup> ranges(std::string_view text, std::uint32_t count)
{
    std::vector<PageGroup> groups;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trim_space(text.substr(0, comma));
        // Empty pieces are skipped, so "1-3,,5," gives two groups.
        if (!piece.empty()) groups.push_back(parse_piece(piece, count));
        if (comma == std::string_view::npos) break;
        // The break has to come first: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        text.remove_prefix(comma + 1);
    }
    if (groups.empty()) throw EngineError::invalid_options("enter page ranges");
    return groups;
}

} // namespace

std::vector<PageGroup> split_groups(const SplitMode& mode, std::uint32_t page_count)
{
    if (std::holds_alternative<SplitEvery>(mode)) return every_n(1, page_count);
    if (const auto* n = std::get_if<SplitEveryN>(&mode)) {
        // A step of 0 would never move every_n past page 1.
        if (n->n == 0) throw EngineError::invalid_options("pages per file must be at least 1");
        return every_n(n->n, page_count);
    }
    return ranges(std::get<SplitRanges>(mode).ranges, page_count);
}

std::uint32_t parse_page_number(std::string_view token, std::uint32_t fallback)
{
    const std::string_view trimmed = trim_space(token);
    if (trimmed.empty() || trimmed == "z" || trimmed == "Z") return fallback;
    const std::optional<std::uint32_t> number = parse_decimal<std::uint32_t>(trimmed);
    if (!number) throw EngineError::invalid_options("\"" + std::string(trimmed) + "\" is not a page number");
    return *number;
}

std::string page_group_label(const PageGroup& group)
{
    if (group.first == group.last) return std::to_string(group.first);
    return std::to_string(group.first) + "-" + std::to_string(group.last);
}

} // namespace ruvo
