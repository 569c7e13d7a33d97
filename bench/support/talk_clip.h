#pragma once
// The video the job benchmarks share: one minute at 640 x 360, 25 frames a second, a key
// frame every 2 s, with AAC sound.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::bench
{

// FFmpeg's arguments that make the clip at `file`.
inline std::vector<std::string> talk_clip_args(const std::filesystem::path& file)
{
    return {"-v",
            "error",
            "-f",
            "lavfi",
            "-i",
            "testsrc2=s=640x360:r=25:d=60",
            "-f",
            "lavfi",
            "-i",
            "sine=f=440:d=60",
            "-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-g",
            "50",
            "-keyint_min",
            "50",
            "-sc_threshold",
            "0",
            "-c:a",
            "aac",
            "-shortest",
            file.string()};
}

} // namespace ruvo::bench
