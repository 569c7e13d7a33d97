/*
 * Works out the place and size of each mark on the page as the reader sees it, with y growing
 * upward from the bottom left corner. line_layout comes first: its short side feeds watermark_size
 * and its margin feeds line_origin. Their results ignore rotation, so seen_to_page has to be
 * applied after them. Nothing is kept between calls.
 */
#include "engines/pdf/ops/stamp_layout.h"

#include <algorithm>
#include <cmath>

#include "text/utf8.h"

namespace ruvo::stamp_layout
{
namespace
{

// The search goes on after the inserted text, so a replacement is never itself replaced. `from`
// must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// A 612 × 792 page gives a short side of 612, a margin of 28 (36.72 capped) and a size of 10.2.
LineLayout line_layout(float width, float height)
{
    const float short_side = std::isnan(height) ? width : std::min(width, height);
    return {short_side, std::min(short_side * 0.06F, 28.0F), std::min(12.0F, std::max(8.0F, short_side / 60.0F))};
}

Point line_origin(NumberPosition position, float width, float height, float margin, float w, float h)
{
    const double left = margin;
    const double centre = (width - w) * 0.5;
    const double right = width - w - margin;
    const double top = height - margin - h;
    const double bottom = margin;
    switch (position) {
    case NumberPosition::TopLeft:
        return {left, top};
    case NumberPosition::TopCenter:
        return {centre, top};
    case NumberPosition::TopRight:
        return {right, top};
    case NumberPosition::BottomLeft:
        return {left, bottom};
    case NumberPosition::BottomCenter:
        return {centre, bottom};
    case NumberPosition::BottomRight:
        return {right, bottom};
    }
    return {centre, bottom};
}

float watermark_size(float short_side, std::string_view text)
{
    // The floor of 4 keeps short texts from growing huge: on a short side of 600, "OK" gets 195
    // points, not 390.
    const auto characters = static_cast<float>(std::max<std::size_t>(decode_utf8(text).size(), 4));
    return short_side / characters * 1.3F;
}

unsigned watermark_alpha(float opacity)
{
    return static_cast<unsigned>(std::clamp(std::round(opacity * 255.0F), 0.0F, 255.0F));
}

// Five pages with start 1 and the first skipped: index 1 gives n = 1 + 1 - 1 = 1 and total = 1 + 4
// - 1 = 4.
std::string page_number_text(const PageNumbers& numbers, int index, int page_count)
{
    const std::uint64_t skipped = numbers.skip_first ? 1 : 0;
    const std::uint64_t numbered =
        static_cast<std::uint64_t>(std::max(page_count, 0)) - std::min<std::uint64_t>(skipped, page_count);
    const std::uint64_t n = static_cast<std::uint64_t>(index) + numbers.start - skipped;
    const std::uint64_t total = numbered == 0 ? numbers.start : numbers.start + numbered - 1;
    std::string text = numbers.format;
    replace_all(text, "{n}", std::to_string(n));
    replace_all(text, "{total}", std::to_string(total));
    return text;
}

pdfium::Matrix seen_to_page(int quarter_turns, float width, float height)
{
    switch (quarter_turns) {
    case 1:
        // Seen at 800 × 600, the corner (0, 0) goes to (600, 0) on the page itself.
        return {0, 1, -1, 0, height, 0};
    case 2:
        return {-1, 0, 0, -1, width, height};
    case 3:
        return {0, -1, 1, 0, 0, width};
    default:
        return {};
    }
}

std::uint32_t signature_page(const Signature& signature, int page_count)
{
    return signature.page == 0 ? static_cast<std::uint32_t>(std::max(page_count, 0)) : signature.page;
}

// y runs down from the top to the picture's upper edge. On 600 × 800, a 400 × 200 picture with
// width 0.25, x 0.9 and y 0.5 measures 150 × 75; px is cut from 540 to 450 and py is 800 - 400 -
// 75 = 325.
pdfium::PageBox signature_place(const Signature& signature, float width, float height, std::uint32_t pixels_wide,
                                std::uint32_t pixels_high)
{
    const float pw = width * signature.width;
    const float ph =
        pw * (static_cast<float>(pixels_high) / static_cast<float>(std::max<std::uint32_t>(pixels_wide, 1)));
    const float room = width - pw;
    const float px = std::max(std::isnan(room) ? width * signature.x : std::min(width * signature.x, room), 0.0F);
    const float py = std::max(height - height * signature.y - ph, 0.0F);
    return {px, py, px + pw, py + ph};
}

} // namespace ruvo::stamp_layout
