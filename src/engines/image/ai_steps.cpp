#include "engines/image/ai_steps.h"

#include "core/error.h"
#include "engines/image/watermark.h"

namespace ruvo
{

// This build runs no model yet: a job that asks for one fails before it reads a
// picture rather than writing outputs without the step.
AiModels prepare_ai_models(const ImageOptions& options)
{
    if (options.remove_background)
        throw EngineError::message("background removal failed: not available in this build yet");
    if (options.blur_faces) throw EngineError::message("face blurring failed: not available in this build yet");
    if (options.upscale) throw EngineError::message("upscaling failed: not available in this build yet");
    return {};
}

Picture apply_ai_steps(const AiModels&, const ImageOptions& options, Picture picture)
{
    if (options.watermark) picture = apply_watermark(std::move(picture), *options.watermark);
    return picture;
}

} // namespace ruvo
