#pragma once
// What the steps of an image job (image_steps.h) need, known from the options before any
// picture is read: the networks they run and the memory they hold. Read from the same
// step table that runs them.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model_catalogue.h"
#include "engines/image/image_options.h"
#include "engines/image/peak_reckoning.h"

namespace ruvo
{

// The networks the options' steps run, in the order they are prepared: the reverse of
// the order the steps run (background, faces, upscale). This is what a job needs installed.
std::vector<ModelId> image_steps_models(const ImageOptions& options);

// The size of a watermark's logo as its file's header declares it; `sample_bytes` is 2
// for 16-bit samples, else 1.
struct LogoSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t sample_bytes = 1;
};

// Adds to the reckoning, in table order, what each step the options turn on holds at its
// peak. The reckoning starts at the picture the load steps are given. Nothing is counted
// that depends on the content, nor a turn that only the file's EXIF asks for (the
// declared size does not tell it); without `logo` a logo mark counts only its 8-bit
// picture.
void reckon_image_steps(PeakReckoning& reckoning, const ImageOptions& options, const std::optional<LogoSize>& logo);

} // namespace ruvo
