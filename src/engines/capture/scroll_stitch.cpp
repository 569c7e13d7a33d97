/*
 * Builds one tall picture from successive grabs of a scrolling area. ScrollStitcher::add
 * fingerprints the rows of the last grab and the new one, find_scroll_shift tells how far the
 * content moved, and that many rows from the bottom of the new grab are appended. Grabs must be
 * added in the order they were taken. Rows appended by a call that returns false stay in the
 * picture.
 */
#include "engines/capture/scroll_stitch.h"

#include <algorithm>
#include <cstring>

namespace ruvo
{
namespace
{

constexpr std::uint64_t kFnvPrime = 0x100000001b3;

std::uint64_t mix(std::uint64_t hash, std::uint8_t channel)
{
    // Channels 200 and 207 both shift down to 25 and hash the same, but 208 gives 26.
    return (hash ^ (channel >> 3)) * kFnvPrime;
}

} // namespace

std::uint64_t row_fingerprint(const Picture& rgba, std::uint32_t row)
{
    std::uint64_t hash = kRowFingerprintStart;
    const std::uint32_t width = rgba.width;
    if (width == 0) return hash;
    // A width of 1920 gives step 30 and 64 samples; 127 gives step 1 and 127 samples. Below 64 the
    // division gives 0, which would never advance the loop.
    const std::uint32_t step = std::max<std::uint32_t>(width / 64, 1);
    const auto pixels = rgba.row<std::uint8_t>(row);
    for (std::uint32_t x = 0; x < width; x += step) {
        const std::size_t at = std::size_t{x} * 4;
        hash = mix(hash, pixels[at]);
        hash = mix(hash, pixels[at + 1]);
        hash = mix(hash, pixels[at + 2]);
    }
    return hash;
}

std::vector<std::uint64_t> row_fingerprints(const Picture& rgba, std::uint32_t count)
{
    std::vector<std::uint64_t> fingerprints;
    fingerprints.reserve(count);
    for (std::uint32_t row = 0; row < count; ++row)
        fingerprints.push_back(row_fingerprint(rgba, row));
    return fingerprints;
}

std::optional<std::uint32_t> find_scroll_shift(std::span<const std::uint64_t> before,
                                               std::span<const std::uint64_t> after)
{
    // Tested before the flat band check, so an unmoved page of one colour counts as shift 0, not
    // as unmatched.
    if (std::ranges::equal(before, after)) return 0;
    const auto rows = static_cast<std::int64_t>(std::min(before.size(), after.size()));
    // With 600 rows the band is 80 and starts at row 460; with 300 rows it is 50 and starts at
    // 220.
    const std::int64_t band = std::clamp<std::int64_t>(rows / 6, 12, 80);
    const std::int64_t start = std::max<std::int64_t>(rows - band - rows / 10, 0);
    // True only below 12 rows, the smallest band.
    if (start + band > rows) return std::nullopt;
    const auto pattern = before.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(band));
    // A flat band matches anywhere: no shift can be told from it.
    if (std::ranges::adjacent_find(pattern, std::ranges::not_equal_to{}) == pattern.end()) return std::nullopt;
    // With start 460, a band found at row 160 means a shift of 300. A match at k = start gives 0:
    // the band stayed put though other rows changed.
    for (std::int64_t k = 0; k <= start && k + band <= rows; ++k) {
        if (std::ranges::equal(after.subspan(static_cast<std::size_t>(k), static_cast<std::size_t>(band)), pattern))
            return static_cast<std::uint32_t>(start - k);
    }
    return std::nullopt;
}

// Members initialise in declaration order, so stitched_ must stay declared before previous_: it
// copies first before first is moved from.
ScrollStitcher::ScrollStitcher(Picture first) : stitched_(first), previous_(std::move(first)) {}

bool ScrollStitcher::add(Picture current)
{
    const std::uint32_t rows = std::min(previous_.height, current.height);
    if (rows < kMinComparedRows || previous_.width != current.width) return false;
    ++steps_;
    const auto shift = find_scroll_shift(row_fingerprints(previous_, rows), row_fingerprints(current, rows));
    if (!shift) return false;
    if (*shift > 0) {
        append_bottom_rows(current, std::min(*shift, current.height));
        still_ = false;
        // Tested after appending, so the result can exceed the limit by part of one grab.
        if (stitched_.height > kMaxStitchedHeight) return false;
    } else {
        // One step without movement is allowed (a slow page); two end the capture.
        if (still_) return false;
        still_ = true;
    }
    previous_ = std::move(current);
    return steps_ < kMaxScrollSteps;
}

void ScrollStitcher::append_bottom_rows(const Picture& current, std::uint32_t shift)
{
    Picture grown = Picture::blank(stitched_.width, stitched_.height + shift, PixelLayout::Rgba8);
    const auto old_rows = stitched_.data<std::uint8_t>();
    std::ranges::copy(old_rows, grown.data<std::uint8_t>().begin());
    // Both pictures are as wide as the area: rows copy whole.
    const auto revealed = current.data<std::uint8_t>().subspan((current.height - shift) * current.row_samples());
    std::ranges::copy(revealed, grown.data<std::uint8_t>().begin() + static_cast<std::ptrdiff_t>(old_rows.size()));
    stitched_ = std::move(grown);
}

} // namespace ruvo
