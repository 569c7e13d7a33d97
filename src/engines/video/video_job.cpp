#include "engines/video/video_job.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/h264_detect.h"
#include "engines/video/video_command.h"
#include "engines/video/video_formats.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

using BuildArgs = std::function<FfmpegArgs(H264Encoder)>;

// A graphics card's encoder is asked for only where its H.264 output is wanted.
H264Encoder job_encoder(const VideoOptions& options, const JobContext& job)
{
    if (video_format_row(options.format).h264_family && options.codec == VideoCodec::H264 &&
        job.settings.hardware_encoding)
        return pick_h264_encoder(job.stop);
    return H264Encoder::Software;
}

// Runs FFmpeg once, and when a hardware H.264 encoder failed, once more with the software one.
void run_conversion(const VideoOptions& options, H264Encoder encoder, const BuildArgs& build,
                    std::optional<double> duration, const std::function<void(float)>& progress,
                    const std::optional<fs::path>& working_folder, JobContext& job)
{
    try {
        run_ffmpeg_with_progress(build(encoder), duration, progress, working_folder, job.stop);
        return;
    } catch (const EngineError& failure) {
        const bool retry = failure.kind() != EngineError::Kind::Cancelled &&
                           video_format_row(options.format).h264_family && options.codec == VideoCodec::H264 &&
                           encoder != H264Encoder::Software;
        if (!retry) throw;
    }
    run_ffmpeg_with_progress(build(H264Encoder::Software), duration, progress, working_folder, job.stop);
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

fs::path convert_one(const fs::path& input, const VideoOptions& options, JobContext& job)
{
    const MediaInfo probe = video_probe(input, job.stop);
    if (!options.auto_subtitles || options.auto_subtitles->mode == SubtitleMode::Burn) {
        if (!is_audio_only(options.format) && !probe.video)
            throw EngineError::unsupported("this file has no video track; choose an audio format");
        if (is_audio_only(options.format) && !probe.audio)
            throw EngineError::unsupported("this file has no audio track");
    }
    const std::optional<double> duration = output_duration(options, probe);
    const std::string stem = output_stem(input);
    if (options.auto_subtitles) throw EngineError::message("automatic subtitles are not available in this build yet");

    TempFile temp = new_temp_output(job.job.output_dir, stem);
    std::optional<WorkDir> work;
    if (options.subtitles) work.emplace(subtitle_work_dir(*options.subtitles));
    const std::optional<fs::path> working_folder = work ? std::optional(work->path()) : std::nullopt;

    const H264Encoder encoder = job_encoder(options, job);
    const FfmpegArgs& guard = media_input_guard_args(job.stop);
    const BuildArgs build = [&](H264Encoder chosen) {
        return single_conversion_args(input, probe, options, chosen, temp.path(), guard);
    };
    const auto progress = [&job](float fraction) { job.progress(fraction); };
    run_conversion(options, encoder, build, duration, progress, working_folder, job);
    job.progress(1);
    return persist_unique_name(std::move(temp), job.job.output_dir, stem, video_format_row(options.format).extension);
}

fs::path join_all(const std::vector<fs::path>& inputs, const VideoOptions& options, JobContext& job)
{
    if (inputs.size() < 2) throw EngineError::invalid_options("choose at least two files to join");
    std::vector<JoinClip> clips;
    for (const fs::path& input : inputs) {
        MediaInfo probe = video_probe(input, job.stop);
        if (!is_audio_only(options.format) && !probe.video)
            throw EngineError::unsupported(display_path(input) + " has no video; join it as audio instead");
        if (is_audio_only(options.format) && !probe.audio)
            throw EngineError::unsupported(display_path(input) + " has no audio track");
        clips.push_back({input, std::move(probe)});
    }
    // A clip without sound is given silence of its own length; when its container does not
    // tell the length, the picture is decoded to find it, so the sound never drifts.
    if (join_has_sound(options, clips))
        for (JoinClip& clip : clips)
            if (!clip.probe.audio && !clip.probe.duration) clip.probe.duration = decoded_duration(clip.path, job.stop);

    const std::string stem = output_stem(inputs.front()) + " (joined)";
    TempFile temp = new_temp_output(job.job.output_dir, stem);
    const H264Encoder encoder = job_encoder(options, job);
    const FfmpegArgs& guard = media_input_guard_args(job.stop);
    const BuildArgs build = [&](H264Encoder chosen) { return join_args(clips, options, chosen, temp.path(), guard); };
    const auto progress = [&job](float fraction) { job.progress(fraction); };
    run_conversion(options, encoder, build, join_duration(clips), progress, std::nullopt, job);
    job.progress(1);
    return persist_unique_name(std::move(temp), job.job.output_dir, stem, video_format_row(options.format).extension);
}

ModelId speech_model(SpeechModel model)
{
    return model == SpeechModel::Better ? ModelId::SpeechBetter : ModelId::SpeechStandard;
}

} // namespace

JobOutputs run_video_job(const VideoOptions& options, JobContext& job)
{
    const std::vector<fs::path> inputs(job.job.inputs.begin(), job.job.inputs.end());
    if (options.merge) return {join_all(inputs, options, job)};
    if (inputs.empty()) throw EngineError::message("no input");
    return {convert_one(inputs.front(), options, job)};
}

JobEngine video_job_engine()
{
    return job_engine<VideoOptions>(
        parse_video_options,
        [](const VideoOptions& options) {
            JobPlan plan{options.merge, {}};
            if (options.auto_subtitles) plan.models.push_back(speech_model(options.auto_subtitles->model));
            return plan;
        },
        run_video_job);
}

} // namespace ruvo
