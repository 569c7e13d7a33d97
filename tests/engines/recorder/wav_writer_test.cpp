/*
 * Checks the WAV files of a recording byte by byte, then through FFprobe. The header has one fixed
 * size of 104 bytes, with room kept near its start, so a file that outgrows 32-bit sizes can
 * become RF64 without moving its samples. The header tests read fields at fixed offsets through
 * read_le, and the writer test covers the order create, write, finish on a real file.
 */
#include "engines/recorder/wav_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/media_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

std::uint64_t read_le(const std::string& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    // Goes from the highest byte down, so each step shifts the earlier ones up: 28 00 gives
    // 0x0028. A header that is too short makes at() throw.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

TEST(WavHeader, DescribesExtensibleFloatSamples)
{
    struct Case {
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint32_t mask;
    };
    // The mask sets one low bit for each channel, so 6 channels give 0x3F, but it stops at 18
    // bits: 20 channels give 0x3FFFF.
    for (const Case c : {Case{1, 44100, 0x1}, Case{2, 48000, 0x3}, Case{6, 96000, 0x3F}, Case{20, 8000, 0x3FFFF}}) {
        const std::string header = wav_header({c.channels, c.rate}, 4000);
        ASSERT_EQ(header.size(), kWavHeaderBytes);
        EXPECT_EQ(header.substr(0, 4), "RIFF");
        EXPECT_EQ(read_le(header, 4, 4), 96u + 4000u); // everything after the first 8 bytes
        EXPECT_EQ(header.substr(8, 4), "WAVE");
        // This filler is the room kept for RF64. It spans 8 + 28 bytes from offset 12, so the
        // format chunk starts at 48 in both forms.
        EXPECT_EQ(header.substr(12, 4), "JUNK");
        EXPECT_EQ(read_le(header, 16, 4), 28u);
        EXPECT_EQ(header.substr(48, 4), "fmt ");
        // Forty bytes from offset 56 end at 96, where the data chunk begins.
        EXPECT_EQ(read_le(header, 52, 4), 40u);
        EXPECT_EQ(read_le(header, 56, 2), 0xFFFEu);
        EXPECT_EQ(read_le(header, 58, 2), c.channels);
        EXPECT_EQ(read_le(header, 60, 4), c.rate);
        EXPECT_EQ(read_le(header, 64, 4), std::uint64_t{c.rate} * c.channels * 4);
        EXPECT_EQ(read_le(header, 68, 2), c.channels * 4u);
        EXPECT_EQ(read_le(header, 70, 2), 32u);
        EXPECT_EQ(read_le(header, 72, 2), 22u);
        EXPECT_EQ(read_le(header, 74, 2), 32u);
        EXPECT_EQ(read_le(header, 76, 4), c.mask) << c.channels;
        // The length is given because the bytes include zeros, at the first of which a plain C
        // string would end.
        EXPECT_EQ(header.substr(80, 16),
                  std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16));
        EXPECT_EQ(header.substr(96, 4), "data");
        EXPECT_EQ(read_le(header, 100, 4), 4000u);
    }
}

// A RIFF size is 32 bits: the file turns into RF64, in the same 104 bytes, once it
// would count past it.
TEST(WavHeader, TurnsIntoRf64PastWhatRiffCanCount)
{
    // The largest data size that still fits: with the 96 header bytes that are counted, the RIFF
    // size is exactly 0xFFFFFFFF.
    const std::uint64_t last_riff = 0xFFFFFFFFull - 96;
    const std::string riff = wav_header({2, 48000}, last_riff);
    EXPECT_EQ(riff.substr(0, 4), "RIFF");
    EXPECT_EQ(read_le(riff, 4, 4), 0xFFFFFFFFull);
    EXPECT_EQ(read_le(riff, 100, 4), last_riff);

    const std::uint64_t data = 5'000'000'000ull; // over 4 GiB, a whole number of frames
    const std::string rf64 = wav_header({2, 48000}, data);
    ASSERT_EQ(rf64.size(), kWavHeaderBytes);
    EXPECT_EQ(rf64.substr(0, 4), "RF64");
    // In RF64 the 32-bit sizes are filled with ones and the real ones stand in the ds64 chunk as
    // 64-bit values.
    EXPECT_EQ(read_le(rf64, 4, 4), 0xFFFFFFFFull);
    EXPECT_EQ(rf64.substr(8, 4), "WAVE");
    EXPECT_EQ(rf64.substr(12, 4), "ds64");
    EXPECT_EQ(read_le(rf64, 16, 4), 28u);
    EXPECT_EQ(read_le(rf64, 20, 8), data + 96);
    EXPECT_EQ(read_le(rf64, 28, 8), data);
    // 5,000,000,000 / 8 = 625,000,000 frames.
    EXPECT_EQ(read_le(rf64, 36, 8), data / 8); // sample frames of two 4-byte channels
    EXPECT_EQ(read_le(rf64, 44, 4), 0u);
    EXPECT_EQ(rf64.substr(48, 52), riff.substr(48, 52)); // the same format chunk
    EXPECT_EQ(rf64.substr(96, 4), "data");
    EXPECT_EQ(read_le(rf64, 100, 4), 0xFFFFFFFFull);

    // A single byte more tips the header over into RF64.
    const std::string first_rf64 = wav_header({2, 48000}, last_riff + 1);
    EXPECT_EQ(first_rf64.substr(0, 4), "RF64");
}

TEST(WavWriter, WritesAFileThatFFprobeReads)
{
    testing::ScratchDir dir;
    const auto path = dir / "mic.wav";
    auto writer = WavWriter::create(path, {2, 48000});
    // Counts are single values, not frames: 2 * 4800 is a tenth of a second of stereo at 48000,
    // and the silence adds 2 * 19200, or 0.4 seconds.
    std::vector<float> samples(2 * 4800, 0.25f);
    writer.write(samples);
    writer.write_silence(2 * 19200);
    writer.finish();
    // 24000 frames of two 4-byte values are 192000 bytes, 192104 with the header.
    EXPECT_EQ(std::filesystem::file_size(path), kWavHeaderBytes + 2 * 24000 * 4);
    EXPECT_EQ(testing::probe_entries(path, "stream=codec_name,sample_rate,channels", "a:0"), "pcm_f32le,48000,2");
    EXPECT_NEAR(testing::seconds_of(path, "a:0"), 0.5, 1e-6);
}

} // namespace
} // namespace ruvo
