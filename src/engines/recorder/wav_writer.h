#pragma once
// WAV files of interleaved 32-bit float samples, written as the sound arrives: the
// extensible format header, then the samples; the sizes are filled in at the end.
// Files whose data grows past what a RIFF header can count (4 GiB) are turned into
// RF64 at the end: the header keeps room for RF64's 64-bit sizes from the start.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fs/file_handle.h"

namespace ruvo
{

struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// The bytes before the samples (104 of them) for `data_bytes` bytes of samples: RIFF
// with a 28-byte "JUNK" chunk held for the sizes, or RF64 with a "ds64" chunk in its
// place when the file would be larger than a RIFF size can say.
std::string wav_header(const WavFormat& format, std::uint64_t data_bytes);
inline constexpr std::size_t kWavHeaderBytes = 104;

class WavWriter
{
  public:
    // Creates (or empties) the file and writes a header for no samples yet. Throws
    // EngineError::Io.
    static WavWriter create(const std::filesystem::path& path, const WavFormat& format);

    // Appends samples (channels interleaved). A failed write is kept, not thrown: the
    // sound goes on while the recording runs, and finish() reports it.
    void write(std::span<const float> samples);
    void write_silence(std::uint64_t samples);

    // Writes what is buffered and the header with the final sizes, and closes the
    // file. Throws EngineError::Io, also for an earlier write that failed: a file with
    // a hole would no longer keep step with the video.
    void finish();

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t data_bytes() const { return data_bytes_; }

  private:
    WavWriter(std::filesystem::path path, FileHandle file, const WavFormat& format);
    void flush();

    std::filesystem::path path_;
    FileHandle file_;
    WavFormat format_;
    std::vector<char> buffer_;
    std::uint64_t data_bytes_ = 0;
    std::string write_error_;
};

} // namespace ruvo
