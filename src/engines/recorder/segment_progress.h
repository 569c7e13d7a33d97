#pragma once
// FFmpeg's "-progress" lines as a recording segment reads them: the segment counts as
// started once FFmpeg reports its first encoded frame.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo
{

// The frame count of a "frame=" line (one line, without its line feed; a carriage
// return at its end is dropped): white space around the number is allowed, an optional
// "+", digits only, at most 2^64 - 1. Nothing for any other line.
std::optional<std::uint64_t> progress_frame_count(std::string_view line);
// The "out_time_us=" line's time of the output so far, in microseconds; nothing for a
// time FFmpeg does not know yet ("N/A") and for any other line.
std::optional<std::int64_t> progress_out_time_us(std::string_view line);

} // namespace ruvo
