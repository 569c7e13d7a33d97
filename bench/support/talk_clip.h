#pragma once
// The videos the job benchmarks share: one minute of FFmpeg's test picture with a tone, H.264
// with a key frame every 2 s and AAC sound, in MP4.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::bench
{

// FFmpeg's arguments that make such a clip at `file`: the picture `size` ("640x360") at
// `rate` frames a second, encoded with libx264's `preset`.
inline std::vector<std::string> keyed_clip_args(const std::filesystem::path& file, const std::string& size, int rate,
                                                const std::string& preset)
{
    const std::string key_every = std::to_string(2 * rate);
    return {"-v",
            "error",
            "-f",
            "lavfi",
            "-i",
            "testsrc2=s=" + size + ":r=" + std::to_string(rate) + ":d=60",
            "-f",
            "lavfi",
            "-i",
            "sine=f=440:d=60",
            "-c:v",
            "libx264",
            "-preset",
            preset,
            "-g",
            key_every,
            "-keyint_min",
            key_every,
            "-sc_threshold",
            "0",
            "-c:a",
            "aac",
            "-shortest",
            file.string()};
}

// 640 x 360 at 25 frames a second.
inline std::vector<std::string> talk_clip_args(const std::filesystem::path& file)
{
    return keyed_clip_args(file, "640x360", 25, "veryfast");
}

} // namespace ruvo::bench
