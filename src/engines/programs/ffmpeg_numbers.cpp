/*
 * Writes numbers as text with std::to_chars, which ignores the locale, so the decimal mark is
 * always a point.
 */
#include "engines/programs/ffmpeg_numbers.h"

#include <charconv>

namespace ruvo
{

std::string seconds_arg(double seconds)
{
    // The largest double has 309 digits before the point, so 512 characters suffice.
    char buffer[512];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3).ptr;
    return std::string(buffer, end);
}

std::string bitrate_arg(std::uint32_t kbps)
{
    return std::to_string(kbps) + "k";
}

std::string frame_rate_text(double fps)
{
    char buffer[512];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

} // namespace ruvo
