/*
 * Feeds text listings to parse_packet_listing and checks the packets that come back. Times stand
 * in the listing as ticks and become seconds through the time base in the "#tb 0" header line, so
 * a packet without that line is an error. One shared listing serves the first two tests, whole in
 * the first and cut short in the second; the last test covers time bases that cannot be used.
 */
#include "engines/programs/ffmpeg_packets.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

namespace ruvo
{
namespace
{

// As FFmpeg 5.1 writes it for a copied H.264 stream with B-frames: the key frame without
// flags, a frame without a time it shows, a frame with side data.
constexpr std::string_view kListing = "#extradata 0:       45, 0x2a320e38\n"
                                      "#software: Lavf59.27.100\n"
                                      "#tb 0: 1/12800\n"
                                      "#media_type 0: video\n"
                                      "#codec_id 0: h264\n"
                                      "#dimensions 0: 640x360\n"
                                      "#sar 0: 1/1\n"
                                      "#tb 1: 1/44100\n"
                                      "0,      -1024,          0,      512,     9700, 0xa2bcda44\n"
                                      "0,       -512,       2048,      512,      180, 0x1b2c3d4e, F=0x0\n"
                                      "1,       -1024,     -1024,     1024,      371, 0x00000001\n"
                                      "0,          0, -9223372036854775808,      512,      170, 0x0badf00d, F=0x0\n"
                                      "0,        512,       1024,      512,      250, 0x12345678, F=0x1, S=1,       8, "
                                      "0x01230456\n";

TEST(FfmpegPacketListing, ReadsStreamZerosPacketsInSecondsWithTheirKeyFlag)
{
    const std::vector<VideoPacket> packets = parse_packet_listing(kListing);
    ASSERT_EQ(packets.size(), 4U) << "stream 1 left out";
    // -1024 ticks of 1/12800 s make -0.08 s; the 1/44100 base belongs to stream 1 and must not be
    // applied here.
    EXPECT_DOUBLE_EQ(*packets[0].dts, -0.08);
    EXPECT_DOUBLE_EQ(*packets[0].pts, 0);
    EXPECT_TRUE(packets[0].key) << "no flags field: a key frame";
    EXPECT_DOUBLE_EQ(*packets[1].pts, 0.16);
    EXPECT_FALSE(packets[1].key);
    EXPECT_FALSE(packets[2].pts.has_value()) << "FFmpeg's mark for no time";
    EXPECT_DOUBLE_EQ(*packets[2].dts, 0);
    EXPECT_TRUE(packets[3].key) << "the key bit among other flags";
    EXPECT_DOUBLE_EQ(*packets[3].pts, 0.08);
}

TEST(FfmpegPacketListing, ReadsOnlyCompleteLinesOfAListingStillBeingWritten)
{
    const std::string listing(kListing);
    // The cut falls just after the minus sign of the second packet's dts, so that line has no end
    // yet and one packet is left.
    const std::size_t second = listing.find("0,       -512");
    EXPECT_EQ(parse_packet_listing(listing.substr(0, second + 10)).size(), 1U);
    EXPECT_TRUE(parse_packet_listing(listing.substr(0, 40)).empty()) << "the header alone";
    EXPECT_TRUE(parse_packet_listing("").empty());
}

TEST(FfmpegPacketListing, APacketWithoutAUsableTimeBaseIsRefused)
{
    EXPECT_THROW(parse_packet_listing("0,          0,          0,      512,     9700, 0xa2bcda44\n"), EngineError);
    // A bad time base is refused while the header is read: no packet follows in this text or the
    // next.
    EXPECT_THROW(parse_packet_listing("#tb 0: 1/0\n"), EngineError);
    EXPECT_THROW(parse_packet_listing("#tb 0: none\n"), EngineError);
}

} // namespace
} // namespace ruvo
