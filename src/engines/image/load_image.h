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
    // The source's EXIF block, kept only for jpg, png, webp and avif outputs with keepMetadata;
    // marked upright when the pixels were turned upright.
    std::optional<std::string> exif;
};

// Throws what the decoder throws (EngineError::Io, EngineError::Unsupported), and
// EngineError::Cancelled when `cancelled` answers true while a JPEG decodes.
LoadedImage load_image(const std::filesystem::path& input, const ImageOptions& options, const CancelFn& cancelled = {});

// Whether an output of this format keeps 16-bit samples (PNG); every other format is
// written at 8 bits, and load_image answers 8-bit pictures for it.
bool format_keeps_deep_samples(ImageFormat format);

// Whether an output of this format carries the source's EXIF block.
bool format_keeps_exif(ImageFormat format);

} // namespace ruvo
