#pragma once
// A file's sound alone, converted while FFprobe reads the file (probe_ahead.h): the
// command for a sound-only output hangs on the probe only through the sound's channel
// count, so FFmpeg starts with the command for the usual stereo sound.

#include <filesystem>

#include "engines/video/video_plan.h"
#include "jobs/engine.h"

namespace ruvo
{

// Whether the options ask for a sound-only output that nothing else is read for first
// (the loudness measure, subtitles).
bool converts_sound_while_probing(const VideoPlan& plan);

// Converts `input` into `output` as the job would once probed: the probe's refusals
// ("not a media file…", "this file has no audio track") come first whatever FFmpeg did;
// FFmpeg runs once more with the command the probe gives when that differs from the one
// it started with (it is stopped as soon as that shows). Progress is reported once the
// probe has told the length. A stop kills both programs and throws Cancelled.
void convert_sound_while_probing(const std::filesystem::path& input, const VideoPlan& plan,
                                 const std::filesystem::path& output, JobContext& job);

} // namespace ruvo
