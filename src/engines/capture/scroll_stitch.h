#pragma once
// Stitching a scrolling area: each new picture of the area is matched against the one
// before it by row fingerprints, and the rows that scrolled into view are appended to
// one tall picture. Pure picture work: what grabs the pictures and turns the wheel is
// the scrolling capture's (scroll_capture.h).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/picture.h"

namespace ruvo
{

// What a row of width 0 fingerprints as.
inline constexpr std::uint64_t kRowFingerprintStart = 0x14650fb0739d0383;
// The stitched picture stops growing once it is taller than this.
inline constexpr std::uint32_t kMaxStitchedHeight = 19'999;
// The most comparisons (wheel steps) one capture makes.
inline constexpr std::uint32_t kMaxScrollSteps = 60;
// Pictures shorter than this are not compared.
inline constexpr std::uint32_t kMinComparedRows = 40;

// A 64-bit FNV-style hash of the top five bits of red, green and blue of up to 127
// pixels spread over the row (alpha ignored): rows that differ only in their three low
// bits, as anti-aliasing and dithering noise does, fingerprint the same. The row must
// lie inside the 8-bit RGBA picture.
std::uint64_t row_fingerprint(const Picture& rgba, std::uint32_t row);

// The fingerprints of rows 0 .. count - 1.
std::vector<std::uint64_t> row_fingerprints(const Picture& rgba, std::uint32_t count);

// How many rows the content moved up from `before` to `after` (fingerprints of the same
// number of rows): 0 when they are equal, else where a band of `before` a tenth of the
// height above its bottom first appears in `after`, searching from the top so the
// largest shift wins. None when the band is one flat colour (nothing to match on) or
// does not appear (the content moved more than the band's height from the top).
std::optional<std::uint32_t> find_scroll_shift(std::span<const std::uint64_t> before,
                                               std::span<const std::uint64_t> after);

// The tall picture, grown one grab at a time.
class ScrollStitcher
{
  public:
    // The first grab of the area (8-bit RGBA) starts the picture.
    explicit ScrollStitcher(Picture first);

    // Compares the grab after a wheel step with the one before it and appends the rows
    // it revealed. False when the capture should stop: an area under 40 rows or a
    // width that changed, a band that cannot be matched, a picture taller than the
    // limit, two steps in a row without movement, or the last allowed step.
    bool add(Picture current);

    const Picture& stitched() const noexcept { return stitched_; }
    std::uint32_t steps() const noexcept { return steps_; }

  private:
    void append_bottom_rows(const Picture& current, std::uint32_t shift);

    Picture stitched_;
    Picture previous_;
    std::uint32_t steps_ = 0;
    bool still_ = false;
};

} // namespace ruvo
