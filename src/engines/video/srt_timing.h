#pragma once
// Moving SubRip subtitles in time: every cue's timing line shifted by an offset, every
// other line (numbers, texts, blank lines) carried over unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// The text with every cue moved by the offset (seconds, rounded to milliseconds); times
// that would fall below zero become 00:00:00,000. Lines are joined with "\n", without a
// line end after the last one.
std::string shift_srt(std::string_view text, double offset_seconds);

// The line moved by the offset when it is a timing line ("{time} --> {time}" where both
// sides read as times), else the line unchanged.
std::string retime_srt_line(std::string_view line, std::int64_t offset_ms);

// "HH:MM:SS,mmm" (any number of digits per piece, signed, no range limits) in
// milliseconds, or nothing.
std::optional<std::int64_t> parse_srt_time(std::string_view text);

} // namespace ruvo
