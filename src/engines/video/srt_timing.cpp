/*
 * Shifts subtitle times line by line, without tracking cues. shift_srt turns the offset into
 * milliseconds once, cuts the text at newlines and passes each line to retime_srt_line, which
 * parses the times on both sides of the arrow, moves them and prints them anew. A line that does
 * not parse is passed through, so a caption that itself reads as a timing line is moved too.
 */
#include "engines/video/srt_timing.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "text/decimal.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// The spaces belong to the match: a line with a bare "-->" is left as it is.
constexpr std::string_view kArrow = " --> ";

// Saturating, so that no crafted time can overflow.
std::int64_t add_saturating(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both terms have the same sign, so the sign of one tells the
    // direction.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t multiply_saturating(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Expects a time of at least 0. Hours are not wrapped: 360,000,000 ms prints as "100:00:00,000".
std::string srt_time(std::int64_t ms)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3'600'000),
                  static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buffer;
}

std::int64_t milliseconds_of(double seconds)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(seconds)) return 0;
    const double ms = std::round(seconds * 1000);
    // The limit lies just under the largest 64-bit value, about 9.22e18, so the cast never sees a
    // number out of range.
    if (ms >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

} // namespace

std::optional<std::int64_t> parse_srt_time(std::string_view text)
{
    text = trim_space(text);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view clock = text.substr(0, comma);
    std::int64_t pieces[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t colon = clock.find(':');
        const bool last = i == 2;
        // The first two pieces need a colon after them and the third must have none: "00:01,000"
        // fails at its second piece.
        if (last != (colon == std::string_view::npos)) return std::nullopt;
        const std::optional<std::int64_t> piece = parse_decimal<std::int64_t>(clock.substr(0, colon));
        if (!piece) return std::nullopt;
        pieces[i] = *piece;
        if (!last) clock.remove_prefix(colon + 1);
    }
    const std::optional<std::int64_t> ms = parse_decimal<std::int64_t>(text.substr(comma + 1));
    if (!ms) return std::nullopt;
    // The digits after the comma count whole milliseconds, not a fraction: "00:00:01,5" is 1005,
    // and "00:01:02,500" is 500 + 60,000 + 2000 = 62,500.
    std::int64_t total = *ms;
    total = add_saturating(total, multiply_saturating(pieces[0], 3'600'000));
    total = add_saturating(total, multiply_saturating(pieces[1], 60'000));
    return add_saturating(total, multiply_saturating(pieces[2], 1000));
}

std::string retime_srt_line(std::string_view line, std::int64_t offset_ms)
{
    const std::size_t arrow = line.find(kArrow);
    if (arrow == std::string_view::npos) return std::string(line);
    const std::optional<std::int64_t> from = parse_srt_time(line.substr(0, arrow));
    const std::optional<std::int64_t> to = parse_srt_time(line.substr(arrow + kArrow.size()));
    if (!from || !to) return std::string(line);
    const auto moved = [offset_ms](std::int64_t t) {
        // Each end stops at 0 by itself, so a cue from 1 s to 3 s moved by -2 s runs from 0 to 1
        // s.
        return srt_time(std::max<std::int64_t>(0, add_saturating(t, offset_ms)));
    };
    return moved(*from) + std::string(kArrow) + moved(*to);
}

std::string shift_srt(std::string_view text, double offset_seconds)
{
    const std::int64_t offset = milliseconds_of(offset_seconds);
    std::string shifted;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a carriage return before a newline is part of the line end; one at the very end of
        // the text stays in the line.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        shifted += retime_srt_line(line, offset);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        // A newline is written only when more text follows: "a\n" gives "a", and "a\n\n" gives
        // "a\n".
        if (!text.empty()) shifted += '\n';
    }
    return shifted;
}

} // namespace ruvo
