#pragma once
// Screenshot files: a picture saved as PNG under a time-stamped name in a folder.

#include <ctime>
#include <filesystem>
#include <string>

#include "picture/picture.h"

namespace ruvo
{

// "Screenshot 2025-03-09 14-05-31": the local time of `when`.
std::string screenshot_stem(std::time_t when);

// Makes the folder (and its parents), encodes the 8-bit RGBA picture as PNG and
// writes it to the first free "Screenshot {time}.png", else "Screenshot {time} (n).png".
// EngineError::Io when the folder or the file cannot be written (nothing is left
// behind), EngineError::Message "screen capture failed: {}" when encoding fails.
std::filesystem::path save_screenshot(const Picture& picture, const std::filesystem::path& folder,
                                      std::time_t when = std::time(nullptr));

} // namespace ruvo
