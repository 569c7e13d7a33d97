/*
 * Compares two renderings of one page and returns a padded rectangle around each place where they
 * differ. One byte per pixel marks the differences, and the marks are spread along rows, then
 * columns. A flood fill then gathers touching marks into rectangles, clearing them as it goes, so
 * the mark grid is also its record of visited cells.
 */
#include "engines/pdf/redact/changed_areas.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ruvo
{
namespace
{

// Every set cell also sets the cells up to `reach` before and after it along a line of
// `count` cells `stride` apart.
void spread_along(std::vector<std::uint8_t>& cells, std::size_t first, std::size_t count, std::size_t stride,
                  std::uint32_t reach)
{
    // Cells since the last set one, counted forwards then backwards.
    std::vector<std::uint8_t> set(count);
    // Reads come from this copy: a cell marked by the spreading would otherwise count as set and
    // spread further. With reach 2 and only cell 5 set, the forward pass marks 5 to 7 and the
    // backward pass 3 to 5.
    for (std::size_t i = 0; i < count; ++i)
        set[i] = cells[first + i * stride];
    for (const bool forwards : {true, false}) {
        // Starts beyond reach, so nothing is marked before the first set cell.
        std::size_t since = reach + 1;
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t i = forwards ? n : count - 1 - n;
            since = set[i] != 0 ? 0 : since + 1;
            if (since <= reach) cells[first + i * stride] = 1;
        }
    }
}

} // namespace

std::vector<PixelRect> changed_areas(const Picture& before, const Picture& after, std::uint32_t padding)
{
    // Both sizes come from `before`, so `after` must be at least as large.
    const std::size_t width = before.width;
    const std::size_t height = before.height;
    std::vector<std::uint8_t> grown(width * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* a = before.row<std::uint8_t>(y).data();
        const std::uint8_t* b = after.row<std::uint8_t>(y).data();
        for (std::size_t x = 0; x < width; ++x)
            grown[y * width + x] = std::memcmp(a + 4 * x, b + 4 * x, 4) != 0 ? 1 : 0;
    }
    for (std::size_t y = 0; y < height; ++y)
        spread_along(grown, y * width, width, 1, padding);
    // Works on the rows already widened, so one pixel becomes a square, corners included. With
    // padding 2, pixels at x 3 and 8 grow to 1..5 and 6..10, which touch and form one group.
    for (std::size_t x = 0; x < width; ++x)
        spread_along(grown, x, height, width, padding);

    // Groups of touching cells (diagonals too), each taken out as it is walked.
    std::vector<PixelRect> areas;
    std::vector<std::size_t> walk;
    for (std::size_t start = 0; start < grown.size(); ++start) {
        if (grown[start] == 0) continue;
        grown[start] = 0;
        walk.push_back(start);
        PixelRect area{static_cast<std::uint32_t>(start % width), static_cast<std::uint32_t>(start / width),
                       static_cast<std::uint32_t>(start % width + 1), static_cast<std::uint32_t>(start / width + 1)};
        while (!walk.empty()) {
            const std::size_t at = walk.back();
            walk.pop_back();
            const std::size_t x = at % width;
            const std::size_t y = at / width;
            area.left = std::min(area.left, static_cast<std::uint32_t>(x));
            area.right = std::max(area.right, static_cast<std::uint32_t>(x + 1));
            area.top = std::min(area.top, static_cast<std::uint32_t>(y));
            area.bottom = std::max(area.bottom, static_cast<std::uint32_t>(y + 1));
            for (std::size_t ny = y == 0 ? 0 : y - 1; ny <= std::min(y + 1, height - 1); ++ny) {
                for (std::size_t nx = x == 0 ? 0 : x - 1; nx <= std::min(x + 1, width - 1); ++nx) {
                    const std::size_t next = ny * width + nx;
                    if (grown[next] == 0) continue;
                    // Cleared when pushed, not when popped, so no cell enters the walk twice.
                    grown[next] = 0;
                    walk.push_back(next);
                }
            }
        }
        areas.push_back(area);
    }
    return areas;
}

} // namespace ruvo
