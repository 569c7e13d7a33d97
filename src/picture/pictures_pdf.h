#pragma once
// Pictures made into one PDF, a page each: what the PDF toolkit's picture operations ask
// of the image engine. The program's setup hands the image engine's function to the PDF
// engine, which knows nothing more of it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/cancel.h"

namespace ruvo
{

struct PicturesPdfRequest {
    std::vector<std::filesystem::path> pictures;
    // An existing folder; the PDF goes there under a free name taken from the first picture's.
    std::filesystem::path output_dir;
    // The JPEG quality of each page's picture, 1 to 100.
    std::uint8_t quality = 85;
    ProgressFn progress;
    CancelFn cancelled;
};

// Writes the PDF and answers its path; throws EngineError as the image engine does.
using PicturesPdfFn = std::function<std::filesystem::path(const PicturesPdfRequest& request)>;

} // namespace ruvo
