#pragma once
// The steps that run between loading a picture and encoding it: the AI steps (upscale,
// blur faces, remove the background) and the watermark. Their models are prepared once
// per call of the pipeline and shared by all its pictures.

#include <optional>

#include "engines/image/face_blur.h"
#include "engines/image/image_options.h"
#include "inference/onnx_model.h"
#include "jobs/model_need.h"
#include "picture/picture.h"

namespace ruvo
{

// The prepared models of one pipeline call; each is there only when its step is on.
struct AiModels {
    std::optional<OnnxModel> upscale;
    std::optional<FaceDetector> faces;
    std::optional<OnnxModel> background;
};

// Prepares what the options' steps need, in the order background, faces, upscale: each
// model file is found through `model_file` and loaded for its step's input shape.
// Throws EngineError: InvalidOptions "download the {label} first (it is needed once)"
// when a file is missing, "the {label} file is not the expected network (…)" when it holds
// a network of other inputs or outputs than the step's, "{step} failed: the {label}'s file
// is damaged; …" when a model cannot be imported or run.
AiModels prepare_ai_models(const ImageOptions& options, const ModelFileFn& model_file);

// Runs the steps the options turn on, in the order upscale, blur faces, remove the
// background, watermark; a picture whose options ask for none comes back as it went in.
Picture apply_ai_steps(AiModels& models, const ImageOptions& options, Picture picture);

} // namespace ruvo
