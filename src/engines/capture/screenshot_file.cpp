/*
 * Saves a picture as a PNG file named after a time, making the folder first.
 */
#include "engines/capture/screenshot_file.h"

#include <system_error>

#include "core/error.h"
#include "engines/capture/capture_step.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "picture/encode/png.h"

namespace ruvo
{

std::string screenshot_stem(std::time_t when)
{
    return "Screenshot " + file_name_time(when);
}

std::filesystem::path save_screenshot(const Picture& picture, const std::filesystem::path& folder, std::time_t when)
{
    std::error_code failure;
    // A folder that already exists is no failure.
    std::filesystem::create_directories(folder, failure);
    if (failure) throw EngineError::io(failure);
    // Encoded before anything is written to the folder, so a failed encoding leaves no output
    // file.
    const std::string png = capture_step([&] { return encode_png(picture, std::nullopt); });
    return write_output_unique(folder, screenshot_stem(when), "png", png, [] { return false; });
}

} // namespace ruvo
