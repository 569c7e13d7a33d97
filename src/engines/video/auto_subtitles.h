#pragma once
// Subtitles made from the speech of a video on this computer: the sound extracted as
// 16 kHz mono WAV into a work folder, turned into SubRip cues by whisper with one of the
// speech models.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "core/media_info.h"
#include "engines/video/encoder_args.h"
#include "engines/video/video_options.h"
#include "fs/outputs.h"
#include "jobs/model_need.h"

namespace ruvo
{

// The model store's entry of a speech model.
ModelId speech_model_id(SpeechModel model);

// The speech of the part the conversion keeps, as "-map 0:a:0" 16 kHz mono 16-bit PCM.
// `input_guard` goes right before the input's "-i".
FfmpegArgs speech_extract_args(const std::filesystem::path& input, const std::filesystem::path& wav, const Trim& trim,
                               const FfmpegArgs& input_guard);

struct GeneratedSubtitles {
    WorkDir work; // holds "speech.wav" and whisper's "subs.srt"
    std::string srt;
};

// Extracts the speech and runs whisper on it; `progress` gets 0.05 once the speech is out,
// then whisper's own progress up to 1. Throws EngineError: no sound in the input, the
// speech model not installed, an extraction or whisper failure, no speech found.
GeneratedSubtitles generate_subtitles(const std::filesystem::path& input, const VideoOptions& options,
                                      const MediaInfo& probe, const std::function<void(double)>& progress,
                                      const ModelFileFn& model_file, std::stop_token stop);

} // namespace ruvo
