#include "engines/video/video_conversion.h"

#include <algorithm>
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

// A graphics card's encoder is asked for only where its H.264 output is wanted.
H264Encoder chosen_encoder(const VideoPlan& plan, bool hardware_encoding)
{
    const bool h264 = plan.format.video == VideoEncoding::H264 && plan.options.codec == VideoCodec::H264;
    return h264_encoder_for(h264, hardware_encoding);
}

} // namespace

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
    return conversion;
}

VideoConversion encode_instead(VideoConversion copy, bool hardware_encoding)
{
    copy.copies = false;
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
