#pragma once
// A finished recording turned into an animated GIF beside it.

#include <cstdint>
#include <filesystem>

namespace ruvo
{

struct GifFile {
    std::filesystem::path path;
    // From the GIF's header; 0 when it cannot be read.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Writes "{video's stem}.gif" (or the first free numbered name) in the video's folder,
// then deletes the video. Throws EngineError (FFmpeg's failure, "no folder"); the video
// stays then.
GifFile make_gif(const std::filesystem::path& video);

} // namespace ruvo
