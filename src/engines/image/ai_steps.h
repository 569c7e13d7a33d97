#pragma once
// The steps that run between loading a picture and encoding it: the AI steps (upscale,
// blur faces, remove the background) and the watermark. Their models are prepared once
// per call of the pipeline and shared by all its pictures.

#include "engines/image/image_options.h"
#include "picture/picture.h"

namespace ruvo
{

// The prepared models of one pipeline call; empty when no step needs one.
struct AiModels {
};

// Prepares what the options' steps need, in the order background, faces, upscale.
// Throws EngineError when a step cannot run.
AiModels prepare_ai_models(const ImageOptions& options);

// Runs the steps the options turn on, in the order upscale, blur faces, remove the
// background, watermark; a picture whose options ask for none comes back as it went in.
Picture apply_ai_steps(const AiModels& models, const ImageOptions& options, Picture picture);

} // namespace ruvo
