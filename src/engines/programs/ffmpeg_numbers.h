#pragma once
// How numbers are written into FFmpeg's arguments and filter graphs.

#include <cstdint>
#include <string>

namespace ruvo
{

// Seconds with exactly three decimals: "12.500".
std::string seconds_arg(double seconds);
// "2500k" for 2500 kbps.
std::string bitrate_arg(std::uint32_t kbps);
// The shortest decimal that reads back to the same number, never with an exponent and
// without a fraction when it is whole: "30", "29.97", "1.5".
std::string frame_rate_text(double fps);

} // namespace ruvo
