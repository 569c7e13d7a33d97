/*
 * Reads two kinds of FFmpeg progress lines strictly: another key, or a value with anything left
 * after its digits, gives nothing rather than a guess. SegmentRecorder's reader tries the frame
 * count first and the output time second.
 */
#include "engines/recorder/segment_progress.h"

#include <charconv>

#include "text/utf8.h"

namespace ruvo
{

std::optional<std::uint64_t> progress_frame_count(std::string_view line)
{
    constexpr std::string_view kKey = "frame=";
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(kKey)) return std::nullopt;
    std::string_view number = trim_space(line.substr(kKey.size()));
    // std::from_chars takes no leading plus, so one is dropped; the digit test below then turns
    // away "+" alone and "++5".
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    // Both tests are needed: 2^64 fails by range, while "12x" parses as 12 but stops short of the
    // end.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return count;
}

std::optional<std::int64_t> progress_out_time_us(std::string_view line)
{
    constexpr std::string_view kKey = "out_time_us=";
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(kKey)) return std::nullopt;
    const std::string_view number = trim_space(line.substr(kKey.size()));
    std::int64_t micros = 0;
    // A negative time is returned as it stands; read_progress raises it to 0.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), micros);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return micros;
}

} // namespace ruvo
