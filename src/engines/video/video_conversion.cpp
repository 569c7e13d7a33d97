#include "engines/video/video_conversion.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "engines/programs/h264_choice.h"

namespace ruvo
{
namespace
{

// The codecs (as FFprobe names them) a video format's streams are encoded with.
struct StreamCodecs {
    std::string_view video;
    std::string_view audio;
};

std::optional<StreamCodecs> encoded_codecs(const VideoPlan& plan)
{
    const VideoFormatRow& row = plan.format;
    std::string_view video;
    switch (row.video) {
    case VideoEncoding::H264:
        video = "h264";
        break;
    case VideoEncoding::Vp9:
        video = "vp9";
        break;
    case VideoEncoding::Mpeg4:
        video = "mpeg4";
        break;
    case VideoEncoding::None:
    case VideoEncoding::Gif:
        return std::nullopt;
    }
    if (!row.carries_sound()) return std::nullopt;
    if (plan.options.codec == VideoCodec::Av1) video = "av1";
    return StreamCodecs{video, row.audio->codec};
}

bool keeps_sound(const VideoPlan& plan, bool input_has_sound)
{
    return plan.format.carries_sound() && !plan.options.remove_audio && input_has_sound;
}

bool trims_by_copy(const VideoPlan& plan, const MediaInfo& probe, bool sound)
{
    if (!may_trim_by_copy(plan)) return false;
    const StreamCodecs codecs = *encoded_codecs(plan);
    if (!probe.video || probe.video->codec != codecs.video) return false;
    return !sound || probe.audio->codec == codecs.audio;
}

std::optional<double> output_duration(const Trim& trim, const MediaInfo& probe)
{
    if (!probe.duration) return std::nullopt;
    const double end = trim.end ? std::min(*probe.duration, *trim.end) : *probe.duration;
    const double length = end - trim.start.value_or(0);
    if (!(length > 0)) return std::nullopt;
    return length;
}

// FFmpeg's MP4 index holds per packet at most a size, a duration, a presentation offset,
// a key frame mark, and a chunk of its own with its offset and its entry in the table of
// chunks: 4 + 8 + 8 + 4 + 8 + 12 bytes, rounded up.
constexpr double kIndexBytesPerPacket = 48;
// The index's boxes, the codecs' set-up and the copied tags, beside the packets' entries.
constexpr double kIndexBytesBeside = 32 * 1024;
// Frame rates vary within a file; its average may be below its rate over the part cut.
constexpr double kPacketMargin = 1.25;
// The fewest samples in an AAC packet (960 in some broadcast streams, 1024 otherwise).
constexpr double kFewestSamplesPerSoundPacket = 960;
// Beyond this the room costs more of the file than a second writing of it costs time.
constexpr std::uint64_t kLargestIndexRoom = 16 * 1024 * 1024;

// The rates a copy's index is given room for before the probe tells the real ones: those of
// most videos and their sound. Higher ones mostly still fit the room, or the copy is made
// again with its index moved to the front.
constexpr double kUsualHighestFps = 60;
constexpr std::uint32_t kUsualHighestSampleRate = 48000;

// A graphics card's encoder is asked for only where its H.264 output is wanted.
H264Encoder chosen_encoder(const VideoPlan& plan, bool hardware_encoding)
{
    const bool h264 = plan.format.video == VideoEncoding::H264 && plan.options.codec == VideoCodec::H264;
    return h264_encoder_for(h264, hardware_encoding);
}

} // namespace

std::optional<std::uint64_t> copied_index_room(const MediaInfo& probe, double seconds, bool sound)
{
    if (!probe.video || !probe.video->fps || !(*probe.video->fps > 0) || !(seconds > 0)) return std::nullopt;
    double per_second = *probe.video->fps;
    if (sound) {
        if (!probe.audio || probe.audio->sample_rate == 0) return std::nullopt;
        per_second += probe.audio->sample_rate / kFewestSamplesPerSoundPacket;
    }
    const double packets = std::ceil(seconds * per_second * kPacketMargin) + 2;
    const double room = packets * kIndexBytesPerPacket + kIndexBytesBeside;
    if (!std::isfinite(room) || room > kLargestIndexRoom) return std::nullopt;
    return static_cast<std::uint64_t>(room);
}

bool may_trim_by_copy(const VideoPlan& plan)
{
    const VideoOptions& options = plan.options;
    const bool trimmed = options.trim.start.value_or(0) > 0 || options.trim.end;
    const bool other_changes = options.resolution != Resolution::Keep || options.fps ||
                               std::holds_alternative<QualityByBitrate>(options.quality) || options.subtitles ||
                               options.normalize || options.auto_subtitles || options.merge;
    return trimmed && !other_changes && encoded_codecs(plan);
}

VideoConversion settle_conversion(const VideoPlan& plan, const MediaInfo& probe, bool hardware_encoding)
{
    VideoConversion conversion{plan};
    conversion.sound = keeps_sound(plan, probe.audio.has_value());
    conversion.copies = trims_by_copy(plan, probe, conversion.sound);
    conversion.duration = output_duration(plan.options.trim, probe);
    conversion.levels_loudness = plan.options.normalize && conversion.sound;
    if (!conversion.copies) conversion.encoder = chosen_encoder(plan, hardware_encoding);
    if (conversion.copies && plan.format.faststart && conversion.duration)
        conversion.index_room = copied_index_room(probe, *conversion.duration, conversion.sound);
    return conversion;
}

VideoConversion settle_copy_before_probe(const VideoPlan& plan)
{
    MediaInfo guess;
    guess.video.emplace().fps = kUsualHighestFps;
    guess.audio.emplace().sample_rate = kUsualHighestSampleRate;
    VideoConversion conversion = settle_conversion(plan, guess, false);
    const Trim& trim = plan.options.trim;
    if (plan.format.faststart && trim.end)
        conversion.index_room = copied_index_room(guess, *trim.end - trim.start.value_or(0), conversion.sound);
    return conversion;
}

VideoConversion encode_instead(VideoConversion copy, bool hardware_encoding)
{
    copy.copies = false;
    copy.index_room.reset();
    copy.encoder = chosen_encoder(copy.plan, hardware_encoding);
    return copy;
}

bool join_keeps_sound(const VideoPlan& plan, const std::vector<JoinClip>& clips)
{
    if (plan.format.audio_only()) return true;
    return keeps_sound(plan, std::any_of(clips.begin(), clips.end(),
                                         [](const JoinClip& clip) { return clip.probe.audio.has_value(); }));
}

std::optional<double> join_duration(const std::vector<JoinClip>& clips)
{
    double total = 0;
    for (const JoinClip& clip : clips) {
        if (!clip.probe.duration) return std::nullopt;
        total += *clip.probe.duration;
    }
    return total;
}

VideoConversion settle_join(const VideoPlan& plan, const std::vector<JoinClip>& clips, bool hardware_encoding)
{
    VideoConversion conversion{plan};
    conversion.sound = join_keeps_sound(plan, clips);
    conversion.duration = join_duration(clips);
    conversion.levels_loudness = plan.options.normalize && conversion.sound;
    conversion.encoder = chosen_encoder(plan, hardware_encoding);
    return conversion;
}

} // namespace ruvo
