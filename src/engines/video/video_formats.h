#pragma once
// The output formats of the video converter, one row each: the name the options use, how
// FFmpeg writes it (muxer, picture and sound encoders), the file extension, and whether
// it may be encoded as AV1. A new format is one enumerator and one row here; a job looks
// its row up once (video_plan.h) and its builders read the row, never the enumerator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ruvo
{

// In the order of kVideoFormats.
enum class VideoFormat : std::uint8_t { Mp4, Mkv, Mov, Webm, Avi, Gif, Mp3, M4a, Wav, Flac, Ogg, Opus };

// How a format's picture is encoded.
enum class VideoEncoding : std::uint8_t {
    None,  // an audio format: the sound is extracted
    H264,  // on a graphics card when there is one, with a software retry
    Vp9,   // libvpx-vp9
    Mpeg4, // MPEG-4 Part 2 tagged as Xvid
    Gif,   // one palette for the whole clip
};

// How a sound encoder is told how much room its sound may take.
enum class AudioRateControl : std::uint8_t {
    None,    // lossless: no bitrate
    Bitrate, // "-b:a" with the chosen bitrate, within the encoder's limit per channel
    Quality, // "-q:a" with the quality whose usual bitrate is the chosen one: libvorbis
             // refuses most bitrates below 44.1 kHz and every one above 48 kHz
};

// A sound encoder: FFmpeg's name for it, the codec name FFprobe reports for what it
// writes, how its size is set, the highest bitrate it takes per channel (0: no limit
// below the options' own), and the sample rates it takes (empty: any).
struct AudioEncoding {
    std::string_view encoder;
    std::string_view codec;
    AudioRateControl rate_control;
    std::uint32_t max_kbps_per_channel;
    std::span<const std::uint32_t> sample_rates;
};

inline constexpr std::array<std::uint32_t, 13> kAacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                         22050, 16000, 12000, 11025, 8000,  7350};
inline constexpr std::array<std::uint32_t, 5> kOpusRates{48000, 24000, 16000, 12000, 8000};
inline constexpr std::array<std::uint32_t, 9> kMp3Rates{48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

inline constexpr AudioEncoding kAac{"aac", "aac", AudioRateControl::Bitrate, 0, kAacRates};
// libopus refuses more than 256 kbps a channel.
inline constexpr AudioEncoding kOpus{"libopus", "opus", AudioRateControl::Bitrate, 256, kOpusRates};
inline constexpr AudioEncoding kMp3{"libmp3lame", "mp3", AudioRateControl::Bitrate, 0, kMp3Rates};
inline constexpr AudioEncoding kVorbis{"libvorbis", "vorbis", AudioRateControl::Quality, 0, {}};
inline constexpr AudioEncoding kPcm{"pcm_s16le", "pcm_s16le", AudioRateControl::None, 0, {}};
inline constexpr AudioEncoding kFlac{"flac", "flac", AudioRateControl::None, 0, {}};

struct VideoFormatRow {
    VideoFormat format;
    std::string_view name;      // in the options
    std::string_view muxer;     // after "-f"
    std::string_view extension; // of the final file name
    VideoEncoding video;
    const AudioEncoding* audio; // nothing: the format carries no sound
    bool av1;                   // may be encoded as AV1 instead
    bool faststart;             // "-movflags" "+faststart"
    bool frame_times;           // its frames keep their own times, at a rate that may vary

    // The sound is extracted: there is no picture.
    constexpr bool audio_only() const { return video == VideoEncoding::None; }
    constexpr bool carries_sound() const { return audio != nullptr; }
};

inline constexpr auto kVideoFormats = std::to_array<VideoFormatRow>({
    {VideoFormat::Mp4, "mp4", "mp4", "mp4", VideoEncoding::H264, &kAac, true, true, true},
    {VideoFormat::Mkv, "mkv", "matroska", "mkv", VideoEncoding::H264, &kAac, true, false, true},
    {VideoFormat::Mov, "mov", "mov", "mov", VideoEncoding::H264, &kAac, false, true, true},
    {VideoFormat::Webm, "webm", "webm", "webm", VideoEncoding::Vp9, &kOpus, true, false, true},
    {VideoFormat::Avi, "avi", "avi", "avi", VideoEncoding::Mpeg4, &kMp3, false, false, false},
    {VideoFormat::Gif, "gif", "gif", "gif", VideoEncoding::Gif, nullptr, false, false, false},
    {VideoFormat::Mp3, "mp3", "mp3", "mp3", VideoEncoding::None, &kMp3, false, false, false},
    {VideoFormat::M4a, "m4a", "ipod", "m4a", VideoEncoding::None, &kAac, false, false, false},
    {VideoFormat::Wav, "wav", "wav", "wav", VideoEncoding::None, &kPcm, false, false, false},
    {VideoFormat::Flac, "flac", "flac", "flac", VideoEncoding::None, &kFlac, false, false, false},
    {VideoFormat::Ogg, "ogg", "ogg", "ogg", VideoEncoding::None, &kVorbis, false, false, false},
    {VideoFormat::Opus, "opus", "opus", "opus", VideoEncoding::None, &kOpus, false, false, false},
});

static_assert(
    [] {
        for (std::size_t i = 0; i < kVideoFormats.size(); ++i)
            if (static_cast<std::size_t>(kVideoFormats[i].format) != i) return false;
        return true;
    }(),
    "each format's row stands at its enumerator's place");

// The names the options use, in enumerator order.
inline constexpr std::array<std::string_view, kVideoFormats.size()> kVideoFormatNames = [] {
    std::array<std::string_view, kVideoFormats.size()> names{};
    for (std::size_t i = 0; i < kVideoFormats.size(); ++i)
        names[i] = kVideoFormats[i].name;
    return names;
}();

constexpr const VideoFormatRow& video_format_row(VideoFormat format)
{
    return kVideoFormats.at(static_cast<std::size_t>(format));
}

constexpr std::string_view video_format_name(VideoFormat format)
{
    return video_format_row(format).name;
}

} // namespace ruvo
