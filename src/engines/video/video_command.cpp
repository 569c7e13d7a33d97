#include "engines/video/video_command.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engines/programs/program_runner.h"
#include "engines/video/video_formats.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kSilence = "anullsrc=r=48000:cl=stereo";
// Joined clips' sound is brought to one rate, kUsualSampleRate.
constexpr std::string_view kJoinAudio = "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
constexpr double kUnknownClipSeconds = 1;
// How far around a cut its packets are read: beyond how far FFmpeg reorders frames.
constexpr double kCutReach = 0.5;
// A key frame this near the start is on it (Matroska stores times in milliseconds).
constexpr double kKeyFrameTolerance = 0.001;
// Two times this close are one: the same number of the stream's time units from the same
// point, told apart only by the arithmetic that carried them here.
constexpr double kSameTime = 0.000001;

void append_input(FfmpegArgs& args, const std::filesystem::path& input, const FfmpegArgs& input_guard)
{
    append_args(args, input_guard);
    append_args(args, {"-i", path_arg(input)});
}

// The muxer, the progress report and the temporary output: the end of every command line.
void append_output(FfmpegArgs& args, const VideoFormatRow& format, const std::filesystem::path& output)
{
    append_args(args, {"-sn", "-dn", "-f", format.muxer});
    append_progress_output(args, output);
}

// After a video's codec arguments: the sound's arguments, or "-an" without sound; then
// the index at the front of MP4 and MOV files, written into the room kept for it when
// there is some, else moved there once the file is written. An index that does not fit
// its room leaves the file broken, which FFmpeg reports only on its error output unless
// told to exit on errors.
void append_after_video(FfmpegArgs& args, const VideoConversion& conversion, const FfmpegArgs& sound_args)
{
    append_args(args, conversion.sound ? sound_args : FfmpegArgs{"-an"});
    if (!conversion.plan.format.faststart) return;
    if (conversion.index_room)
        append_args(args, {"-xerror", "-moov_size", std::to_string(*conversion.index_room)});
    else
        append_args(args, {"-movflags", "+faststart"});
}

// The loudness filter works at 192 kHz and hands that rate on unless told otherwise.
FfmpegArgs loudness_rate_args(const VideoFormatRow& format, std::uint32_t input_rate)
{
    return {"-ar", std::to_string(output_sample_rate(format, input_rate))};
}

std::uint32_t even_at_least_two(std::uint32_t value)
{
    return std::max<std::uint32_t>(2, value / 2 * 2);
}

// The input sought to `seek` (at most the trim start); whatever lies between the two is cut
// after decoding by "-ss" on the output side.
void append_input_from(FfmpegArgs& args, const std::filesystem::path& input, const Trim& trim, double seek,
                       const FfmpegArgs& input_guard)
{
    const double start = trim.start.value_or(0);
    if (seek > 0) append_args(args, {"-ss", seconds_arg(seek)});
    // Read only the trimmed length: cut after decoding instead, a Matroska input whose
    // picture starts after its sound loses the last frame.
    if (trim.end) append_args(args, {"-t", seconds_arg(*trim.end - seek)});
    append_input(args, input, input_guard);
    if (start > seek) append_args(args, {"-ss", seconds_arg(start - seek)});
}

bool seeks_by_times_alone(const MediaInfo& probe)
{
    return probe.container == "mpegts" || probe.container == "mpeg";
}

} // namespace

void append_trimmed_input(FfmpegArgs& args, const std::filesystem::path& input, const Trim& trim,
                          const FfmpegArgs& input_guard)
{
    append_input_from(args, input, trim, trim.start.value_or(0), input_guard);
}

double input_seek_point(const Trim& trim, const MediaInfo& probe)
{
    const double start = trim.start.value_or(0);
    if (!seeks_by_times_alone(probe)) return start;
    // Kept to whole milliseconds, so that the two parts of the seek add up to the start.
    return std::max(0.0, std::round((start - kSeekLead) * 1000) / 1000);
}

FfmpegArgs single_conversion_args(const std::filesystem::path& input, const MediaInfo& probe,
                                  const VideoConversion& conversion, const std::filesystem::path& output,
                                  const FfmpegArgs& input_guard, const std::optional<LoudnessMeasure>& measured)
{
    const VideoPlan& plan = conversion.plan;
    const VideoOptions& options = plan.options;
    FfmpegArgs args{"-hide_banner", "-nostdin", "-y"};
    const double seek = input_seek_point(options.trim, probe);
    append_input_from(args, input, options.trim, seek, input_guard);

    FfmpegArgs loudness;
    if (options.normalize) {
        loudness = {"-af", loudness_filter(measured)};
        append_args(loudness, loudness_rate_args(plan.format, probe.audio ? probe.audio->sample_rate : 0));
    }
    const FfmpegArgs audio =
        audio_encoder_args(plan.format, options.audio_kbps, probe.audio ? probe.audio->channels : 2);
    if (plan.format.audio_only()) {
        append_args(args, {"-map", "0:a:0", "-vn"});
        append_args(args, loudness);
        append_args(args, audio);
    } else {
        const bool sound = conversion.sound;
        append_args(args, {"-map", "0:v:0"});
        if (sound) append_args(args, {"-map", "0:a:0"});
        append_args(args, video_encoder_args(plan, probe.video, conversion.encoder, seek));
        // Without a frame rate of the user's the frames keep their times: a screen
        // recording's come at a rate that varies, and a trimmed picture may start a little
        // after its sound, as it did in the input (held at a rate from the sound's start,
        // its first frame would be shown twice).
        if (plan.format.frame_times && !options.fps) append_args(args, kept_frame_times_args());
        FfmpegArgs sound_args = loudness;
        append_args(sound_args, audio);
        append_after_video(args, conversion, sound_args);
    }
    append_output(args, plan.format, output);
    return args;
}

FfmpegArgs loudness_measure_args(const std::filesystem::path& input, const VideoOptions& options,
                                 const FfmpegArgs& input_guard)
{
    FfmpegArgs args{"-hide_banner", "-nostdin"};
    append_trimmed_input(args, input, options.trim, input_guard);
    append_args(args, {"-map", "0:a:0", "-vn", "-sn", "-dn", "-af", std::string(kLoudnessFilter) + ":print_format=json",
                       "-f", "null", "-"});
    return args;
}

namespace
{

// The time of the first frame the copy keeps, when it is the first frame the trim asks
// for: a key frame on the start, or without a start the input's first frame.
std::optional<double> exact_first_frame(double start, const MediaInfo& probe, const std::vector<VideoPacket>& packets)
{
    const double at = probe.start_time + start;
    // A key frame less than a frame's length after the start (less the containers'
    // rounding) has no frame before it that a decode would show from there: the picture
    // of a file starts a little after its sound, as the sound's encoder delay has it.
    double reach = kKeyFrameTolerance;
    if (probe.video && probe.video->fps && *probe.video->fps > 0)
        reach = std::max(reach, 1 / *probe.video->fps - 2 * kKeyFrameTolerance);
    std::optional<double> first;
    for (const VideoPacket& packet : packets) {
        if (!packet.pts) continue;
        const double after = *packet.pts - at;
        if (start > 0 && packet.key && after >= -kKeyFrameTolerance && after <= reach) return packet.pts;
        if (start == 0 && (!first || *packet.pts < *first)) first = packet.pts;
    }
    if (first && *first <= at + kCutReach) return first;
    return std::nullopt;
}

// Whether the last frame, shown `last_shown` after the first, lasts up to `length`: the
// picture ends there. Its length is the probed frame rate's, less the containers' rounding.
bool picture_ends_at(double length, double last_shown, const MediaInfo& probe)
{
    if (!probe.video || !probe.video->fps || !(*probe.video->fps > 0)) return false;
    return last_shown + 1 / *probe.video->fps >= length - kKeyFrameTolerance;
}

} // namespace

bool copy_cut_is_exact(const Trim& trim, const MediaInfo& probe, const std::vector<VideoPacket>& packets)
{
    const double start = trim.start.value_or(0);
    if (!trim.end || (probe.duration && *trim.end >= *probe.duration))
        return start == 0 || exact_first_frame(start, probe, packets).has_value();
    const std::optional<double> first = exact_first_frame(start, probe, packets);
    if (!first) return false;
    // The copy keeps the packets decoded within the trimmed length of where FFmpeg sought
    // to; a decode keeps the frames shown within it from its first frame. Both are measured
    // here as FFmpeg measures them, in whole units of the stream's time from the same
    // points, so a frame right on the end is left out by both.
    const double copy_from = probe.start_time + start;
    const double length = *trim.end - start;
    const auto within = [length](double time) { return time < length - kSameTime; };
    bool read_past_end = false;
    double last_shown = 0;
    for (const VideoPacket& packet : packets) {
        if (!packet.pts) return false;
        const double copied_at = packet.dts.value_or(*packet.pts) - copy_from;
        const double shown_at = *packet.pts - *first;
        if (within(copied_at) != within(shown_at)) return false;
        read_past_end = read_past_end || !within(copied_at);
        last_shown = std::max(last_shown, shown_at);
    }
    // The listing shows nothing past the end where the picture ends on it, while the
    // file's length runs on (its sound a little longer, as Matroska and WebM keep it):
    // the copy then holds the frames up to the picture's end, as a decode does.
    return read_past_end || picture_ends_at(length, last_shown, probe);
}

std::optional<bool> copy_start_is_exact(const Trim& trim, const MediaInfo& probe,
                                        const std::vector<VideoPacket>& packets)
{
    const double start = trim.start.value_or(0);
    if (start == 0) return true;
    if (packets.empty()) return std::nullopt;
    return exact_first_frame(start, probe, packets).has_value();
}

FfmpegArgs trim_copy_args(const std::filesystem::path& input, const VideoConversion& conversion,
                          const std::filesystem::path& output, const std::filesystem::path& packet_listing,
                          const FfmpegArgs& input_guard)
{
    const VideoPlan& plan = conversion.plan;
    const VideoOptions& options = plan.options;
    FfmpegArgs args{"-hide_banner", "-nostdin", "-y"};
    // Copied packets are cut at the end by their decoding time (copy_cut_is_exact).
    const double start = options.trim.start.value_or(0);
    if (start > 0) append_args(args, {"-ss", seconds_arg(start)});
    append_input(args, input, input_guard);
    if (options.trim.end) append_args(args, {"-t", seconds_arg(*options.trim.end - start)});
    const bool sound = conversion.sound;
    append_args(args, {"-map", "0:v:0"});
    if (sound) append_args(args, {"-map", "0:a:0"});
    // Without it FFmpeg keeps everything from the key frame before the start in Matroska
    // and WebM.
    const FfmpegArgs copy{"-c", "copy", "-copypriorss", "0"};
    append_args(args, copy);
    append_after_video(args, conversion, {});
    append_output(args, plan.format, output);
    // The listing is a second output of the same run, so that telling whether the cut is
    // exact reads the file no more than the copy does; it goes on past the end to show
    // the packets the copy left out there.
    append_args(args, {"-map", "0:v:0"});
    append_args(args, copy);
    if (options.trim.end) append_args(args, {"-t", seconds_arg(*options.trim.end - start + kCutReach)});
    append_args(args, {"-flush_packets", "1", "-f", "framecrc", path_arg(packet_listing)});
    return args;
}

std::vector<VideoPacket> copied_packets_on_input_clock(std::vector<VideoPacket> listed, const Trim& trim,
                                                       const MediaInfo& probe)
{
    // FFmpeg moves the times of a file read from the trim start so that they begin there
    // at 0.
    const double offset = probe.start_time + trim.start.value_or(0);
    for (VideoPacket& packet : listed) {
        if (packet.pts) *packet.pts += offset;
        if (packet.dts) *packet.dts += offset;
    }
    return listed;
}

JoinPicture join_picture(const std::vector<JoinClip>& clips)
{
    const auto first = std::find_if(clips.begin(), clips.end(), [](const JoinClip& clip) { return clip.probe.video; });
    if (first == clips.end()) return {};
    const VideoStreamInfo& video = *first->probe.video;
    return {even_at_least_two(video.width), even_at_least_two(video.height),
            std::clamp(video.fps.value_or(30), 1.0, 60.0)};
}

FfmpegArgs join_args(const std::vector<JoinClip>& clips, const VideoConversion& conversion,
                     const std::filesystem::path& output, const FfmpegArgs& input_guard)
{
    const VideoPlan& plan = conversion.plan;
    const VideoOptions& options = plan.options;
    const bool audio_only = plan.format.audio_only();
    const bool sound = conversion.sound;
    const JoinPicture picture = join_picture(clips);

    FfmpegArgs args{"-hide_banner", "-nostdin", "-y"};
    for (const JoinClip& clip : clips)
        append_input(args, clip.path, input_guard);

    // Each clip without sound is given silence of its own length as an extra input.
    std::vector<std::string> audio_labels;
    std::size_t next_input = clips.size();
    for (const JoinClip& clip : clips) {
        if (!sound) break;
        const std::size_t i = audio_labels.size();
        if (clip.probe.audio) {
            audio_labels.push_back(std::to_string(i) + ":a:0");
            continue;
        }
        append_args(args, {"-f", "lavfi", "-t", seconds_arg(clip.probe.duration.value_or(kUnknownClipSeconds)), "-i",
                           std::string(kSilence)});
        audio_labels.push_back(std::to_string(next_input++) + ":a:0");
    }

    const std::string w = std::to_string(picture.width);
    const std::string h = std::to_string(picture.height);
    std::string graph;
    std::string inputs;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string n = std::to_string(i);
        if (!audio_only) {
            graph += "[" + n + ":v:0]scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" +
                     h + ":(ow-iw)/2:(oh-ih)/2,setsar=1,fps=" + frame_rate_text(picture.fps) + ",format=yuv420p[v" + n +
                     "];";
            inputs += "[v" + n + "]";
        }
        if (sound) {
            graph += "[" + audio_labels[i] + "]" + std::string(kJoinAudio) + "[a" + n + "];";
            inputs += "[a" + n + "]";
        }
    }
    const std::string labels = audio_only ? "[ca]" : (sound ? "[cv][ca]" : "[cv]");
    graph += inputs + "concat=n=" + std::to_string(clips.size()) + ":v=" + (audio_only ? "0" : "1") +
             ":a=" + (sound ? "1" : "0") + labels;
    if (conversion.levels_loudness) {
        for (std::size_t at = 0; (at = graph.find("[ca]", at)) != std::string::npos; at += 4)
            graph.replace(at, 4, "[cr]");
        graph += ";[cr]" + std::string(kLoudnessFilter) + "[ca]";
    }

    // Joined sound is made stereo (kJoinAudio).
    FfmpegArgs audio = audio_encoder_args(plan.format, options.audio_kbps, 2);
    if (conversion.levels_loudness) append_args(audio, loudness_rate_args(plan.format, kUsualSampleRate));
    if (audio_only) {
        append_args(args, {"-filter_complex", graph, "-map", "[ca]", "-vn"});
        append_args(args, audio);
    } else {
        FfmpegArgs video = video_encoder_args(plan, VideoStreamInfo{"?", picture.width, picture.height, picture.fps},
                                              conversion.encoder);
        std::string chain = "null";
        if (const auto vf = std::find(video.begin(), video.end(), "-vf"); vf != video.end() && vf + 1 != video.end()) {
            chain = *(vf + 1);
            video.erase(vf, vf + 2);
        }
        graph += ";[cv]" + chain + "[vout]";
        append_args(args, {"-filter_complex", graph, "-map", "[vout]"});
        if (sound) append_args(args, {"-map", "[ca]"});
        append_args(args, video);
        append_after_video(args, conversion, audio);
    }
    append_output(args, plan.format, output);
    return args;
}

} // namespace ruvo
