/*
 * Converts a video to a GIF through a temporary file in the same folder, and removes the video
 * once the GIF has its final name.
 */
#include "engines/recorder/recording_gif.h"

#include <chrono>
#include <fstream>
#include <system_error>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/recorder/recording_join.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

constexpr std::chrono::seconds kGifLimit{600};

// The logical screen size: two little-endian 16-bit numbers after "GIF89a".
void read_gif_size(GifFile& gif)
{
    std::ifstream file(gif.path, std::ios::binary);
    unsigned char header[10]{};
    // A file shorter than 10 bytes leaves both sizes at 0.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    // The low byte comes first: 0x20 0x03 is 32 + 3 * 256 = 800.
    gif.width = header[6] | (header[7] << 8);
    gif.height = header[8] | (header[9] << 8);
}

} // namespace

GifFile make_gif(const std::filesystem::path& video)
{
    const std::filesystem::path folder = video.parent_path();
    if (folder.empty()) throw EngineError::message("no folder");
    TempFile temp = new_temp_output(folder);
    run_with_limit(program_command("ffmpeg", gif_args(video, temp.path())), "FFmpeg", kGifLimit, std::stop_token{});
    GifFile gif;
    gif.path = persist_unique_name(std::move(temp), folder, output_stem(video), "gif");
    std::error_code ignored;
    // Must stay after the GIF is persisted. A video that cannot be deleted does not undo the
    // result.
    std::filesystem::remove(video, ignored);
    read_gif_size(gif);
    return gif;
}

} // namespace ruvo
