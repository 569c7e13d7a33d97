#include "engines/video/sound_while_probing.h"

#include <algorithm>
#include <optional>
#include <stop_token>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/video/encoder_args.h"
#include "engines/video/probe_ahead.h"
#include "engines/video/video_command.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// What the command is built from before the probe answers.
MediaInfo usual_sound()
{
    MediaInfo guess;
    guess.audio = AudioStreamInfo{"?", 2, kUsualSampleRate};
    return guess;
}

// A sound-only conversion names no picture encoder.
VideoConversion settled(const VideoPlan& plan, const MediaInfo& probe)
{
    return settle_conversion(plan, probe, false);
}

FfmpegArgs sound_args(const fs::path& input, const MediaInfo& probe, const VideoConversion& conversion,
                      const fs::path& output)
{
    // The input guard is read now: the probe may have widened it.
    return single_conversion_args(input, probe, conversion, output, media_input_guard_args(), std::nullopt);
}

} // namespace

bool converts_sound_while_probing(const VideoPlan& plan)
{
    const VideoOptions& options = plan.options;
    return plan.format.audio_only() && !options.normalize && !options.subtitles && !options.auto_subtitles &&
           !options.merge;
}

void convert_sound_while_probing(const fs::path& input, const VideoPlan& plan, const fs::path& output, JobContext& job)
{
    ProbeAhead probe(input, job.stop);
    const MediaInfo guess = usual_sound();
    const FfmpegArgs started = sound_args(input, guess, settled(plan, guess), output);

    // Whether the run started is the job's, once the probe has told.
    std::optional<bool> kept;
    std::optional<double> length;
    std::stop_source stop_started;
    const std::stop_callback cancel(job.stop, [&stop_started] { stop_started.request_stop(); });
    const auto on_progress = [&](float fraction) {
        if (!kept) {
            const std::optional<MediaInfo>& info = probe.so_far();
            if (!info) return;
            const VideoConversion conversion = settled(plan, *info);
            kept = info->audio && sound_args(input, *info, conversion, output) == started;
            // A run that is not the job's is not waited for.
            if (!*kept) stop_started.request_stop();
            length = conversion.duration;
        }
        if (*kept && length) job.progress(std::min(1.0, fraction * kLengthBeforeProbe / *length));
    };
    bool ran = true;
    try {
        run_ffmpeg_with_progress(started, kLengthBeforeProbe, on_progress, std::nullopt, stop_started.get_token());
    } catch (const EngineError&) {
        // Told apart below: the probe's refusal, a stop, or a command to run again.
        ran = false;
    }
    if (job.stop.stop_requested()) throw EngineError::cancelled();
    const MediaInfo& info = probe.get();
    if (!info.audio) throw EngineError::unsupported("this file has no audio track");
    const VideoConversion conversion = settled(plan, info);
    const FfmpegArgs wanted = sound_args(input, info, conversion, output);
    if (ran && wanted == started) return;
    run_ffmpeg_with_progress(
        wanted, conversion.duration, [&job](float fraction) { job.progress(fraction); }, std::nullopt, job.stop);
}

} // namespace ruvo
