/*
 * Turns a packet listing into packets with times in seconds. One pass takes the text line by line:
 * a "#tb 0:" line sets the seconds per tick, and the packet lines of stream 0 after it are split
 * at commas and their ticks multiplied by it. Nothing survives the call, so a caller with a longer
 * listing parses it from the start.
 */
#include "engines/programs/ffmpeg_packets.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error.h"

namespace ruvo
{
namespace
{

// FFmpeg's mark for a time a packet does not have.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

template <typename Number> std::optional<Number> number_in(std::string_view text, int base = 10)
{
    text = trimmed(text);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must fill the whole text: "12x" stops before the end and gives nothing, as does a
    // value too large for the type.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The comma-separated fields of a line.
std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        // After the last comma the count is npos, which takes the rest of the line; an empty line
        // gives one empty field.
        fields.push_back(trimmed(line.substr(at, comma == std::string_view::npos ? comma : comma - at)));
        if (comma == std::string_view::npos) return fields;
        at = comma + 1;
    }
}

// "#tb 0: 1/12800" as seconds per tick.
double time_base_of(std::string_view line)
{
    const std::size_t colon = line.find(':');
    const std::string_view fraction = colon == std::string_view::npos ? "" : trimmed(line.substr(colon + 1));
    const std::size_t slash = fraction.find('/');
    const auto numerator = number_in<std::int64_t>(fraction.substr(0, slash));
    const auto denominator =
        slash == std::string_view::npos ? std::nullopt : number_in<std::int64_t>(fraction.substr(slash + 1));
    // Without a slash the denominator is missing, so "1" throws just as "0/1" does.
    if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0)
        throw EngineError::message("ffmpeg packet listing: bad time base \"" + std::string(line) + "\"");
    return static_cast<double>(*numerator) / static_cast<double>(*denominator);
}

std::optional<double> seconds_of(std::string_view ticks, double time_base)
{
    const std::optional<std::int64_t> value = number_in<std::int64_t>(ticks);
    // A missing time stays empty instead of becoming a huge negative number. With a time base of
    // 1/12800, 512 ticks give 0.04 seconds.
    if (!value || *value == kNoTime) return std::nullopt;
    return static_cast<double>(*value) * time_base;
}

// A packet is a key frame when its flags field is missing or has the key bit.
bool is_key(const std::vector<std::string_view>& fields)
{
    for (std::size_t i = 6; i < fields.size(); ++i) {
        if (!fields[i].starts_with("F=0x")) continue;
        // from_chars accepts no "0x" prefix, so it is cut off with the "F=". "F=0x1" is a key
        // frame, "F=0x0" is not, and unreadable digits count as not key.
        const std::optional<unsigned> flags = number_in<unsigned>(fields[i].substr(4), 16);
        return flags && (*flags & 1U) != 0;
    }
    return true;
}

} // namespace

std::vector<VideoPacket> parse_packet_listing(std::string_view text)
{
    std::vector<VideoPacket> packets;
    std::optional<double> time_base;
    // A last line without its line feed may be half written, so the loop ends before it.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with("#tb 0:")) {
            time_base = time_base_of(line);
            continue;
        }
        if (line.starts_with('#')) continue;
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields.size() < 6 || fields[0] != "0") continue;
        if (!time_base) throw EngineError::message("ffmpeg packet listing: a packet before its time base");
        // The listing puts dts before pts, VideoPacket the other way round: hence field 2 first,
        // then field 1.
        packets.push_back({seconds_of(fields[2], *time_base), seconds_of(fields[1], *time_base), is_key(fields)});
    }
    return packets;
}

} // namespace ruvo
