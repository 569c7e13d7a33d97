#include "engines/video/video_job.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffmpeg_packets.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/h264_choice.h"
#include "engines/video/auto_subtitles.h"
#include "engines/video/probe_ahead.h"
#include "engines/video/sound_while_probing.h"
#include "engines/video/srt_timing.h"
#include "engines/video/video_command.h"
#include "engines/video/video_plan.h"
#include "fs/file_flush.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

using BuildArgs = std::function<FfmpegArgs(const VideoConversion&)>;

// The part of the progress the speech recognition fills before subtitles are drawn.
constexpr double kBurnSubtitlesShare = 0.5;

// Runs FFmpeg, once more in software when a graphics card's encoder failed.
void run_conversion(const VideoConversion& conversion, const BuildArgs& build,
                    const std::function<void(float)>& progress, const std::optional<fs::path>& working_folder,
                    JobContext& job)
{
    run_with_software_retry(conversion.encoder, [&](H264Encoder chosen) {
        VideoConversion with = conversion;
        with.encoder = chosen;
        run_ffmpeg_with_progress(build(with), conversion.duration, progress, working_folder, job.stop);
    });
}

// The packets a copy has listed so far, on the input's clock.
std::vector<VideoPacket> listed_packets(const fs::path& listing, const Trim& trim, const MediaInfo& probe)
{
    std::error_code error;
    if (!fs::exists(listing, error)) return {};
    return copied_packets_on_input_clock(parse_packet_listing(read_text_file(listing)), trim, probe);
}

// Refuses a file whose streams the asked format cannot be made from.
void check_streams(const VideoPlan& asked, const MediaInfo& probe)
{
    const std::optional<AutoSubtitles>& automatic = asked.options.auto_subtitles;
    if (automatic && automatic->mode != SubtitleMode::Burn) return;
    const bool audio_only = asked.format.audio_only();
    if (!audio_only && !probe.video)
        throw EngineError::unsupported("this file has no video track; choose an audio format");
    if (audio_only && !probe.audio) throw EngineError::unsupported("this file has no audio track");
    if (!audio_only) refuse_oversized_picture(probe);
}

// Cuts by copying the streams when that is exact; false when it is not, or when FFmpeg
// could not copy (a stream its muxer will not take as it is, say), and the conversion
// then encodes instead, over the copy's output. The copy lists its own packets, so that an
// exact cut costs no more than the copy: a copy that does not begin on the start is stopped
// as soon as its first packet shows it, and its progress is shown only once it does.
// The copy's command is built from `assumed`, which may be settled on a guess made before
// FFprobe has answered (probe_ahead.h): nothing is returned when the probe's answer refuses
// the file, is not cut by copying or gives another command, and a copy that shows that on
// its way is stopped. Where the index was given too little room, the copy is made once
// more with the index moved to the front after it.
std::optional<bool> cut_exactly_by_copy(const fs::path& input, const VideoConversion& assumed, ProbeAhead& probe,
                                        const fs::path& output, const std::function<void(float)>& progress,
                                        JobContext& job)
{
    const VideoPlan& plan = assumed.plan;
    const Trim& trim = plan.options.trim;
    const WorkDir work;
    const fs::path listing = work.path() / "packets.txt";
    // Where the index goes changes nothing of what is copied: the command is compared with
    // the probe's without it.
    std::optional<std::uint64_t> index_room = assumed.index_room;
    const auto copy_args = [&](VideoConversion conversion) {
        conversion.index_room = index_room;
        return trim_copy_args(input, conversion, output, listing, media_input_guard_args());
    };
    // A copy names no encoder, so none is asked for.
    const auto settled = [&](const MediaInfo& info) { return settle_conversion(plan, info, false); };
    const auto same_copy = [&](const MediaInfo& info) {
        try {
            check_streams(plan, info);
        } catch (const EngineError&) {
            return false;
        }
        const VideoConversion conversion = settled(info);
        return conversion.copies && copy_args(conversion) == copy_args(assumed);
    };
    std::stop_source copy_stop;
    const std::stop_callback cancel_copy(job.stop, [&copy_stop] { copy_stop.request_stop(); });
    std::optional<bool> kept;
    std::optional<bool> starts_exactly;
    std::optional<double> length;
    // False when FFmpeg failed or was stopped.
    const auto run_copy = [&] {
        // Written once from start to end but for its index at the front: on its way to the
        // disk while it is copied. Moved to the front afterwards, it would be written twice.
        std::optional<WritebackWhileWritten> sending;
        if (index_room) sending.emplace(output);
        try {
            run_ffmpeg_with_progress(
                copy_args(assumed), kLengthBeforeProbe,
                [&](float fraction) {
                    const std::optional<MediaInfo>& info = probe.so_far();
                    if (!info) return;
                    if (!kept) {
                        kept = same_copy(*info);
                        length = settled(*info).duration;
                    }
                    if (*kept && !starts_exactly) {
                        try {
                            starts_exactly = copy_start_is_exact(trim, *info, listed_packets(listing, trim, *info));
                        } catch (const EngineError&) {
                            starts_exactly = false;
                        }
                    }
                    if (!*kept || starts_exactly == false) copy_stop.request_stop();
                    if (starts_exactly == true && length)
                        progress(static_cast<float>(std::min(1.0, fraction * kLengthBeforeProbe / *length)));
                },
                std::nullopt, copy_stop.get_token());
            return true;
        } catch (const EngineError&) {
            return false;
        }
    };
    bool copied = run_copy();
    if (!copied && index_room && !copy_stop.stop_requested()) {
        index_room.reset();
        copied = run_copy();
    }
    if (job.stop.stop_requested()) throw EngineError::cancelled();
    const MediaInfo& info = probe.get();
    if (!same_copy(info)) return std::nullopt;
    if (!copied) return false;
    try {
        return copy_cut_is_exact(trim, info, listed_packets(listing, trim, info));
    } catch (const EngineError&) {
        // A listing that cannot be read leaves the cut unproven: it is encoded.
        return false;
    }
}

// The user's subtitle file, copied into a work folder under a fixed short name that the
// drawing filter names relative to FFmpeg's current folder.
WorkDir subtitle_work_dir(const fs::path& subtitles)
{
    ensure_file(subtitles);
    WorkDir work;
    const std::optional<std::string> extension = subtitle_extension(subtitles);
    if (!extension) throw EngineError::invalid_options("unsupported subtitle file");
    std::error_code error;
    fs::copy_file(subtitles, work.path() / ("subs." + *extension), error);
    if (error) throw EngineError::io(error);
    return work;
}

// Whisper's subtitles saved beside the output. In burn mode they also go, moved to the
// untrimmed source's clock, into the work folder as the file the conversion draws.
struct SubtitlesDone {
    fs::path srt_output;
    std::optional<WorkDir> burn_work;
};

SubtitlesDone make_subtitles(const fs::path& input, const VideoOptions& options, const MediaInfo& probe,
                             const std::string& stem, JobContext& job, const ModelFileFn& model_file)
{
    const bool burn = options.auto_subtitles->mode == SubtitleMode::Burn;
    const double share = burn ? kBurnSubtitlesShare : 1.0;
    GeneratedSubtitles generated = generate_subtitles(
        input, options, probe, [&](double fraction) { job.progress(fraction * share); }, model_file, job.stop);
    SubtitlesDone done{
        write_output_unique(job.job.output_dir, stem, "srt", generated.srt, token_cancelled_fn(job.stop)),
        std::nullopt};
    if (burn) {
        write_text_file(generated.work.path() / "subs.srt", shift_srt(generated.srt, options.trim.start.value_or(0)));
        done.burn_work.emplace(std::move(generated.work));
    }
    return done;
}

JobOutputs convert_one(const fs::path& input, const VideoPlan& asked, JobContext& job, const ModelFileFn& model_file)
{
    if (converts_sound_while_probing(asked)) {
        TempFile temp = new_temp_output(job.job.output_dir);
        convert_sound_while_probing(input, asked, temp.path(), job);
        job.progress(1);
        return {persist_unique_name(std::move(temp), job.job.output_dir, output_stem(input), asked.format.extension)};
    }
    ProbeAhead probing(input, job.stop);
    const auto progress_from = [&job](double base) {
        return [&job, base](float fraction) { job.progress(base + fraction * (1 - base)); };
    };
    // A trim that may be a copy starts copying while FFprobe reads the file; one of a file
    // whose report is remembered starts from that report, below.
    std::optional<TempFile> copy_temp;
    std::optional<bool> copied_exactly;
    if (may_trim_by_copy(asked) && !probing.so_far()) {
        copy_temp.emplace(new_temp_output(job.job.output_dir));
        copied_exactly = cut_exactly_by_copy(input, settle_copy_before_probe(asked), probing, copy_temp->path(),
                                             progress_from(0), job);
    }
    const MediaInfo probe = probing.get();
    check_streams(asked, probe);
    const std::string stem = output_stem(input);

    JobOutputs subtitle_outputs;
    std::optional<WorkDir> work;
    VideoPlan plan = asked;
    VideoOptions& options = plan.options;
    double base = 0;
    if (options.auto_subtitles) {
        SubtitlesDone subtitles = make_subtitles(input, asked.options, probe, stem, job, model_file);
        subtitle_outputs.push_back(subtitles.srt_output);
        if (!subtitles.burn_work) {
            job.progress(1);
            return subtitle_outputs;
        }
        work.emplace(std::move(*subtitles.burn_work));
        options.subtitles = work->path() / "subs.srt";
        base = kBurnSubtitlesShare;
    }

    TempFile temp = copy_temp ? std::move(*copy_temp) : new_temp_output(job.job.output_dir);
    if (!work && options.subtitles) work.emplace(subtitle_work_dir(*options.subtitles));
    const std::optional<fs::path> working_folder = work ? std::optional(work->path()) : std::nullopt;

    const FfmpegArgs guard = media_input_guard_args();
    const auto progress = progress_from(base);
    const bool hardware_encoding = job.settings.hardware_encoding;
    const VideoConversion settled = settle_conversion(plan, probe, hardware_encoding);
    // The copy of a file probed before, or one started before the probe answered with another
    // command made again with the probe's.
    if (!copied_exactly && settled.copies)
        copied_exactly = cut_exactly_by_copy(input, settled, probing, temp.path(), progress, job);
    if (copied_exactly != true) {
        const VideoConversion conversion = settled.copies ? encode_instead(settled, hardware_encoding) : settled;
        const std::optional<LoudnessMeasure> loudness =
            conversion.levels_loudness ? measure_loudness(loudness_measure_args(input, options, guard), job.stop)
                                       : std::nullopt;
        run_conversion(
            conversion,
            [&](const VideoConversion& chosen) {
                return single_conversion_args(input, probe, chosen, temp.path(), guard, loudness);
            },
            progress, working_folder, job);
    }
    job.progress(1);
    JobOutputs outputs{persist_unique_name(std::move(temp), job.job.output_dir, stem, plan.format.extension)};
    outputs.insert(outputs.end(), subtitle_outputs.begin(), subtitle_outputs.end());
    return outputs;
}

fs::path join_all(const std::vector<fs::path>& inputs, const VideoPlan& plan, JobContext& job)
{
    if (inputs.size() < 2) throw EngineError::invalid_options("choose at least two files to join");
    const bool audio_only = plan.format.audio_only();
    std::vector<JoinClip> clips;
    for (const fs::path& input : inputs) {
        MediaInfo probe = video_probe(input, job.stop);
        if (!audio_only && !probe.video)
            throw EngineError::unsupported(display_path(input) + " has no video; join it as audio instead");
        if (audio_only && !probe.audio) throw EngineError::unsupported(display_path(input) + " has no audio track");
        if (!audio_only) refuse_oversized_picture(probe);
        clips.push_back({input, std::move(probe)});
    }
    // A clip without sound is given silence of its own length; when its container does not
    // tell the length, the picture is decoded to find it, so the sound never drifts.
    if (join_keeps_sound(plan, clips))
        for (JoinClip& clip : clips)
            if (!clip.probe.audio && !clip.probe.duration) clip.probe.duration = decoded_duration(clip.path, job.stop);

    const std::string stem = output_stem(inputs.front()) + " (joined)";
    TempFile temp = new_temp_output(job.job.output_dir);
    const FfmpegArgs guard = media_input_guard_args();
    const auto progress = [&job](float fraction) { job.progress(fraction); };
    run_conversion(
        settle_join(plan, clips, job.settings.hardware_encoding),
        [&](const VideoConversion& chosen) { return join_args(clips, chosen, temp.path(), guard); }, progress,
        std::nullopt, job);
    job.progress(1);
    return persist_unique_name(std::move(temp), job.job.output_dir, stem, plan.format.extension);
}

} // namespace

JobOutputs run_video_job(const VideoPlan& plan, JobContext& job, const ModelFileFn& model_file)
{
    const std::vector<fs::path> inputs(job.job.inputs.begin(), job.job.inputs.end());
    if (plan.options.merge) return {join_all(inputs, plan, job)};
    if (inputs.empty()) throw EngineError::message("no input");
    return convert_one(inputs.front(), plan, job, model_file);
}

JobEngine video_job_engine(ModelFileFn model_file)
{
    return job_engine<VideoPlan>(
        parse_video_plan,
        [](const VideoPlan& video) {
            const VideoOptions& options = video.options;
            JobPlan plan{options.merge, {}};
            if (options.auto_subtitles) plan.models.push_back(speech_model_id(options.auto_subtitles->model));
            return plan;
        },
        [model_file = std::move(model_file)](const VideoPlan& plan, JobContext& job) {
            return run_video_job(plan, job, model_file);
        });
}

} // namespace ruvo
