#pragma once
// One input file of an image job made ready for the finishing steps and the encoder:
// decoded, then put through the load steps of the step table (turned upright, cropped,
// turned, mirrored and resized as the options ask).

#include <filesystem>
#include <optional>
#include <string>

#include "core/cancel.h"
#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

struct LoadedImage {
    Picture picture;
    // The source's EXIF block, kept only for the formats that keep EXIF, with keepMetadata;
    // marked upright when the pixels were turned upright.
    std::optional<std::string> exif;
};

// Throws what the decoder throws (EngineError::Io, EngineError::Unsupported), and
// EngineError::Cancelled when `cancelled` answers true while a JPEG decodes.
LoadedImage load_image(const std::filesystem::path& input, const ImageOptions& options, const CancelFn& cancelled = {});

} // namespace ruvo
