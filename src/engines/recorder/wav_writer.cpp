/*
 * Builds a 104-byte header and streams float samples behind it through a memory buffer. create()
 * writes the header with a data size of zero, write() and write_silence() append, and finish()
 * empties the buffer and overwrites the header in place with the real sizes. That works because
 * both header forms have the same length, so the samples never move. A disk error during recording
 * is held in write_error_ until finish() throws it.
 */
#include "engines/recorder/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "fs/outputs.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::uint32_t kJunkBytes = 28; // the size of RF64's "ds64" chunk body
// 16 bytes of basic fields, 2 for the extension's size and 22 of extension; put_format_chunk must
// append exactly this many after the chunk's head.
constexpr std::uint32_t kFormatBytes = 40;
// The RIFF size counts everything after its own 8 bytes: "WAVE", the JUNK or ds64
// chunk, the format chunk and the data chunk's head, then the data.
constexpr std::uint64_t kRiffOverhead = kWavHeaderBytes - 8;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
constexpr unsigned char kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void put_u16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_u64(std::string& out, std::uint64_t value)
{
    put_u32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// Sets one speaker bit per channel from the lowest up, so 2 channels give 0x3 and 6 give 0x3F. The
// mask defines 18 positions, so further channels get no bit.
std::uint32_t channel_mask(std::uint16_t channels)
{
    const unsigned bits = std::min<unsigned>(channels, 18);
    return bits == 0 ? 0 : static_cast<std::uint32_t>((1ull << bits) - 1);
}

void put_format_chunk(std::string& out, const WavFormat& format)
{
    // Bytes in one sample frame at 4 bytes per float: stereo gives 8, and at 48000 Hz a byte rate
    // of 384000.
    const std::uint16_t block_align = static_cast<std::uint16_t>(format.channels * 4u);
    out += "fmt ";
    put_u32(out, kFormatBytes);
    put_u16(out, 0xFFFE); // WAVE_FORMAT_EXTENSIBLE
    put_u16(out, format.channels);
    put_u32(out, format.sample_rate);
    put_u32(out, format.sample_rate * block_align);
    put_u16(out, block_align);
    put_u16(out, 32); // bits per sample
    put_u16(out, 22); // the extension's size
    put_u16(out, 32); // valid bits
    put_u32(out, channel_mask(format.channels));
    out.append(reinterpret_cast<const char*>(kFloatSubFormat), sizeof kFloatSubFormat);
}

} // namespace

std::string wav_header(const WavFormat& format, std::uint64_t data_bytes)
{
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t riff_bytes = kRiffOverhead + data_bytes;
    // The switch comes at 4294967200 data bytes, 96 below 4 GiB, because the RIFF size also counts
    // the header's remainder.
    const bool rf64 = riff_bytes > kMax32;
    std::string out;
    out.reserve(kWavHeaderBytes);
    out += rf64 ? "RF64" : "RIFF";
    // In RF64 the 32-bit size fields hold all ones, which sends readers to the 64-bit sizes in
    // "ds64".
    put_u32(out, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riff_bytes));
    out += "WAVE";
    if (rf64) {
        const std::uint32_t block_align = format.channels * 4u;
        out += "ds64";
        put_u32(out, kJunkBytes);
        put_u64(out, riff_bytes);
        put_u64(out, data_bytes);
        put_u64(out, block_align == 0 ? 0 : data_bytes / block_align); // sample frames
        put_u32(out, 0);                                               // no table entries
    } else {
        // Takes the same 36 bytes as the "ds64" chunk, so finish() can change the form without
        // shifting what follows.
        out += "JUNK";
        put_u32(out, kJunkBytes);
        out.append(kJunkBytes, '\0');
    }
    put_format_chunk(out, format);
    out += "data";
    put_u32(out, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data_bytes));
    return out;
}

WavWriter::WavWriter(std::filesystem::path path, FileHandle file, const WavFormat& format)
    : path_(std::move(path)), file_(std::move(file)), format_(format)
{
    buffer_.reserve(kBufferBytes);
}

WavWriter WavWriter::create(const std::filesystem::path& path, const WavFormat& format)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file) throw EngineError::io(errno);
    write_all(file.get(), wav_header(format, 0));
    return WavWriter(path, std::move(file), format);
}

// Copies the samples in pieces that fill the buffer to exactly 64 KiB, or 16384 floats, and
// flushes at each fill. The buffer is therefore never full on entry, so room is above zero and the
// loop advances.
void WavWriter::write(std::span<const float> samples)
{
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size_bytes();
    while (left > 0) {
        const std::size_t room = kBufferBytes - buffer_.size();
        const std::size_t take = std::min(room, left);
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        left -= take;
        if (buffer_.size() == kBufferBytes) flush();
    }
    // Counts what was accepted, even after a failed write; finish() throws in that case before the
    // count reaches a header.
    data_bytes_ += samples.size_bytes();
}

// The count is in single values, not frames: one second of stereo at 48000 Hz is 96000. A call for
// 10000 writes 4096, 4096 and 1808 zeros.
void WavWriter::write_silence(std::uint64_t samples)
{
    static const std::vector<float> zeros(4096, 0.0f);
    while (samples > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(samples, zeros.size()));
        write(std::span(zeros.data(), take));
        samples -= take;
    }
}

void WavWriter::flush()
{
    if (buffer_.empty()) return;
    // After the first failure nothing more is written, as later samples would land at the wrong
    // offset.
    if (write_error_.empty()) {
        try {
            write_all(file_.get(), std::string_view(buffer_.data(), buffer_.size()));
        } catch (const EngineError& e) {
            write_error_ = e.what();
        }
    }
    // Cleared even on failure, which keeps memory bounded and leaves write() room to go on.
    buffer_.clear();
}

void WavWriter::finish()
{
    flush();
    if (!write_error_.empty()) throw EngineError::io_text(write_error_);
    const std::string header = wav_header(format_, data_bytes_);
    // pwrite at offset 0 replaces the placeholder without moving the file position. A short write
    // counts as a failure too.
    if (::pwrite(file_.get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
        throw EngineError::io(errno == 0 ? EIO : errno);
    }
    file_.reset();
}

} // namespace ruvo
