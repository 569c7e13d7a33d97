/*
 * Turns the speech of a video into SubRip text. FFmpeg first writes the sound to a WAV in a new
 * work folder, then whisper reads that WAV and leaves its cues beside it, and the cues are read
 * back as text. Missing sound and a missing model are refused before FFmpeg starts. Both programs
 * get the same stop token, and the folder passes to the caller together with the text.
 */
#include "engines/video/auto_subtitles.h"

#include <thread>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/whisper.h"
#include "engines/video/video_command.h"
#include "fs/text_file.h"
#include "runtime/processors.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// The extraction's share of the progress; whisper's fraction is scaled into the rest, so 0.5 from
// whisper is reported as 0.05 + 0.95 * 0.5 = 0.525.
constexpr double kSpeechExtracted = 0.05;

void extract_speech(const fs::path& input, const fs::path& wav, const Trim& trim, std::stop_token stop)
{
    const FfmpegArgs args = speech_extract_args(input, wav, trim, media_input_guard_args());
    try {
        run_ffmpeg_with_progress(
            args, std::nullopt, [](float) {}, std::nullopt, std::move(stop));
    } catch (const EngineError& failure) {
        // The "0:a:0" map set in speech_extract_args makes FFmpeg fail with this phrase when there
        // is no audio stream; other failures are rethrown unchanged.
        if (std::string_view(failure.what()).find("matches no streams") != std::string_view::npos)
            throw EngineError::unsupported("this file has no audio track");
        throw;
    }
}

} // namespace

ModelId speech_model_id(SpeechModel model)
{
    return model == SpeechModel::Better ? ModelId::SpeechBetter : ModelId::SpeechStandard;
}

FfmpegArgs speech_extract_args(const fs::path& input, const fs::path& wav, const Trim& trim,
                               const FfmpegArgs& input_guard)
{
    FfmpegArgs args{"-hide_banner", "-nostdin", "-y"};
    append_trimmed_input(args, input, trim, input_guard);
    append_args(args, {"-map", "0:a:0", "-vn", "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", path_arg(wav)});
    return args;
}

GeneratedSubtitles generate_subtitles(const fs::path& input, const VideoOptions& options, const MediaInfo& probe,
                                      const std::function<void(double)>& progress, const ModelFileFn& model_file,
                                      std::stop_token stop)
{
    if (!probe.audio)
        throw EngineError::unsupported("this file has no audio, so there is no speech to turn into subtitles");
    // The caller must have set auto_subtitles: value() throws std::bad_optional_access, not an
    // EngineError, when it is empty.
    const AutoSubtitles& automatic = options.auto_subtitles.value();
    WorkDir work;
    const fs::path model = model_file_or_refuse(speech_model_id(automatic.model), model_file);

    const fs::path wav = work.path() / "speech.wav";
    extract_speech(input, wav, options.trim, stop);
    progress(kSpeechExtracted);

    // A base name without extension; the read below expects "subs.srt", so the two names must
    // change together.
    const fs::path out_base = work.path() / "subs";
    const unsigned threads = whisper_threads_for(usable_processors());
    run_whisper(
        whisper_args(model, wav, out_base, automatic.language, automatic.translate, threads),
        [&](float fraction) { progress(kSpeechExtracted + (1 - kSpeechExtracted) * fraction); }, stop);

    std::string srt = read_text_file(work.path() / "subs.srt");
    if (trim_space(srt).empty()) throw EngineError::message("no speech was found in this file");
    return {std::move(work), std::move(srt)};
}

} // namespace ruvo
