/*
 * Compares two documents page by page and writes the result as one HTML page. Each page's text
 * becomes a list of trimmed, non-empty lines, and two such lists are aligned by their longest
 * common subsequence. The resulting same, removed and added lines are counted and rendered with a
 * little context around each change. Pages are paired by position, so text that moves to another
 * page shows as removed on one and added on the other.
 */
#include "engines/pdf/compare.h"

#include <algorithm>
#include <cstdint>

#include "text/markup.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Removed lines are only in the first text, added ones only in the second.
enum class LineKind { Same, Removed, Added };

// The text is a view into the compared line lists, which must outlive the diff.
struct DiffLine {
    LineKind kind;
    std::string_view text;
};

const char* const kMinus = "\xE2\x88\x92"; // U+2212

// The longest common subsequence walk; on a tie the removal comes first, so a
// replaced line shows its old form above its new one.
std::vector<DiffLine> diff_lines(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const std::size_t n = std::min(a.size(), kMaxCompareLines);
    const std::size_t m = std::min(b.size(), kMaxCompareLines);
    const std::size_t width = m + 1;
    // Cell (i, j) holds the length of the longest common subsequence of a from i on and b from j
    // on. The extra row and column stay 0 and stand for an exhausted side. No length exceeds
    // kMaxCompareLines, so that limit must stay within 65,535 for the cell type, and memory grows
    // with the product of the two line counts.
    std::vector<std::uint16_t> table((n + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& { return table[i * width + j]; };
    // Filled from the end backwards, because each cell needs the ones below, to the right and
    // diagonally between.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) =
                a[i] == b[j] ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1) : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<DiffLine> diff;
    std::size_t i = 0;
    std::size_t j = 0;
    // The walk goes forwards and follows the larger remaining length. For {x, y} against {x, z} it
    // gives x as same, then finds 0 on both sides, so y is removed, and the loop below adds z.
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            diff.push_back({LineKind::Same, a[i]});
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            diff.push_back({LineKind::Removed, a[i++]});
        } else {
            diff.push_back({LineKind::Added, b[j++]});
        }
    }
    // At most one of these two loops runs: what is left on one side has no partner on the other.
    for (; i < n; ++i)
        diff.push_back({LineKind::Removed, a[i]});
    for (; j < m; ++j)
        diff.push_back({LineKind::Added, b[j]});
    return diff;
}

// Unchanged lines are shown only next to a change; each run of the others folds into "…".
void append_diff(std::string& out, const std::vector<DiffLine>& diff)
{
    const auto near_change = [&](std::size_t k) {
        const std::size_t from = k >= 2 ? k - 2 : 0;
        const std::size_t to = std::min(k + 2, diff.size() - 1);
        for (std::size_t x = from; x <= to; ++x) {
            if (diff[x].kind != LineKind::Same) return true;
        }
        return false;
    };
    bool folding = false;
    for (std::size_t k = 0; k < diff.size(); ++k) {
        const DiffLine& line = diff[k];
        if (line.kind == LineKind::Same && !near_change(k)) {
            // Only the first line of a hidden run writes the mark; the flag is cleared at the next
            // line shown.
            if (!folding) out += "<p class=\"fold\">\xE2\x80\xA6</p>";
            folding = true;
            continue;
        }
        folding = false;
        switch (line.kind) {
        case LineKind::Removed:
            out += "<p class=\"del\">" + std::string(kMinus) + " " + markup_text(line.text) + "</p>";
            break;
        case LineKind::Added:
            out += "<p class=\"add\">+ " + markup_text(line.text) + "</p>";
            break;
        case LineKind::Same:
            out += "<p>" + markup_text(line.text) + "</p>";
            break;
        }
    }
}

// Joins page numbers for a sentence: {2} gives "2" and {1, 4, 7} gives "1, 4 and 7".
std::string page_list(const std::vector<std::size_t>& pages)
{
    std::string list;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (k > 0) list += k + 1 == pages.size() ? " and " : ", ";
        list += std::to_string(pages[k]);
    }
    return list;
}

// The class names must match those written by append_diff and compare_texts_html. pre-wrap keeps
// runs of spaces inside a line visible.
constexpr std::string_view kStyle =
    "body{font:15px/1.5 system-ui,sans-serif;max-width:900px;margin:32px auto;padding:0 16px;color:#141210}"
    "h1{font-size:24px}h2{font-size:17px;margin:28px 0 8px}small{color:#666;font-weight:400}"
    ".diff{border:1px solid #ddd;border-radius:8px;padding:8px 12px}"
    ".diff p{margin:2px 0;white-space:pre-wrap;word-break:break-word}"
    ".add{background:#e6f6ea;color:#14532d}"
    ".del{background:#fdeaea;color:#7f1d1d;text-decoration:line-through}.fold{color:#999}"
    ".legend span{padding:2px 8px;border-radius:4px;margin-right:8px}";

} // namespace

// Trims lines and drops empty ones, so indentation, blank lines and CRLF endings do not count as
// differences: "a\r\n\n b" gives "a" and "b".
std::vector<std::string> text_lines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further line feed the rest becomes empty, which ends the loop after this last
        // line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_space(line);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::string compare_texts_html(std::string_view first_name, std::string_view second_name,
                               const std::vector<std::string>& first_pages,
                               const std::vector<std::string>& second_pages)
{
    const std::size_t pages = std::max(first_pages.size(), second_pages.size());
    std::uint32_t differing = 0;
    std::uint64_t total_added = 0;
    std::uint64_t total_removed = 0;
    std::vector<std::size_t> cut_pages;
    std::string body;
    for (std::size_t k = 0; k < pages; ++k) {
        // A page that one file lacks counts as empty, so all compared lines of the other file's
        // page show as removed or added.
        const std::vector<std::string> a = text_lines(k < first_pages.size() ? first_pages[k] : std::string_view{});
        const std::vector<std::string> b = text_lines(k < second_pages.size() ? second_pages[k] : std::string_view{});
        // Noted before unchanged pages are skipped, so the summary also names a cut page on which
        // no difference was found.
        if (a.size() > kMaxCompareLines || b.size() > kMaxCompareLines) cut_pages.push_back(k + 1);
        const std::vector<DiffLine> diff = diff_lines(a, b);
        std::uint64_t added = 0;
        std::uint64_t removed = 0;
        for (const DiffLine& line : diff) {
            added += line.kind == LineKind::Added;
            removed += line.kind == LineKind::Removed;
        }
        // Pages without a change get no section, and neither does an extra page that has no text.
        if (added == 0 && removed == 0) continue;
        ++differing;
        total_added += added;
        total_removed += removed;
        const char* note = k >= second_pages.size()  ? " (only in the first file)"
                           : k >= first_pages.size() ? " (only in the second file)"
                                                     : "";
        body += "<section><h2>Page " + std::to_string(k + 1) + note + " <small>+" + std::to_string(added) + " " +
                kMinus + std::to_string(removed) + "</small></h2><div class=\"diff\">";
        append_diff(body, diff);
        body += "</div></section>";
    }

    // The summary stands above the sections in the page but needs their totals, which is why the
    // body was built separately first.
    std::string summary;
    if (differing > 0) {
        summary = std::to_string(differing) + " page(s) differ: " + std::to_string(total_added) + " line(s) added, " +
                  std::to_string(total_removed) + " line(s) removed.";
    } else if (cut_pages.empty()) {
        summary = "The text of the two files is the same.";
    } else {
        // Lines past the limit were never looked at, so "the same" would be a claim we cannot make.
        summary = "No differences were found in the lines compared.";
    }
    // Added to either kind of summary, since differences found elsewhere do not show that the cut
    // pages were compared in full.
    if (!cut_pages.empty()) {
        summary += " Only the first " + std::to_string(kMaxCompareLines) + " lines of page " + page_list(cut_pages) +
                   " were compared; the lines after them were not checked.";
    }

    const std::string first = markup_text(first_name);
    const std::string second = markup_text(second_name);
    std::string html = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width\"><title>Comparison: " +
                       first + " vs " + second + "</title><style>";
    html += kStyle;
    html += "</style></head><body><h1>" + first + " \xE2\x86\x92 " + second + "</h1><p>" + summary + "</p>";
    html += "<p class=\"legend\"><span class=\"del\">" + std::string(kMinus) + " only in " + first +
            "</span><span class=\"add\">+ only in " + second + "</span></p>";
    html += body;
    html += "<p style=\"color:#666;margin-top:32px\">Compares the text only (not pictures or layout). "
            "Made by Ruvo Document Converter on your computer; the files never left it.</p></body></html>";
    return html;
}

} // namespace ruvo
