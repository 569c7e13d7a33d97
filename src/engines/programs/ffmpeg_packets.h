#pragma once
// The packet listing FFmpeg writes for an output in its "framecrc" format: a line for each
// packet, its times in the stream's own time base, the key frames without a flags field.

#include <optional>
#include <string_view>
#include <vector>

namespace ruvo
{

// One packet of a video stream, its times in seconds.
struct VideoPacket {
    std::optional<double> pts;
    std::optional<double> dts;
    bool key = false;
};

// The packets of the listing's stream 0, in seconds on the output's clock, from its
// complete lines only (the listing may still be being written). A packet line before its
// stream's time base, or a time base that is not a fraction above 0, throws.
std::vector<VideoPacket> parse_packet_listing(std::string_view text);

} // namespace ruvo
