#pragma once
// The steps a picture of an image job goes through between decoding and encoding, as
// one ordered table (image_steps.cpp): turned upright, cropped, turned and mirrored,
// resized (the load steps, which load_image runs), then upscaled, its faces blurred, its
// background removed and watermarked (the finishing steps, which run on the loaded
// picture). The networks of the steps that run one are prepared once per call of the
// pipeline and shared by all its pictures. What the steps need before any picture is
// read is in image_step_needs.h.

#include <optional>
#include <vector>

#include "engines/image/face_blur.h"
#include "engines/image/image_options.h"
#include "engines/image/image_step_needs.h"
#include "inference/onnx_model.h"
#include "jobs/model_need.h"
#include "picture/picture.h"

namespace ruvo
{

// The prepared networks of one pipeline call; each is there only when its step is on.
struct StepModels {
    std::optional<OnnxModel> upscale;
    std::optional<FaceDetector> faces;
    std::optional<OnnxModel> background;
};

// What a step works with beside the picture.
struct StepInputs {
    const ImageOptions& options;
    // Prepared by prepare_step_models from the same options.
    StepModels& models;
    // The source's EXIF orientation, which the step that turns the picture upright applies.
    Orientation orientation = Orientation::Normal;
};

// The load steps run as the picture is loaded (load_image), the finishing steps on the
// loaded picture.
enum class StepStage { Load, Finish };

// Prepares the networks of the steps the options turn on, in the order of
// image_steps_models: each model file is found through `model_file` and loaded for its
// step's input shape. Throws EngineError: InvalidOptions "download the {label} first (it
// is needed once)" when a file is missing, "the {label} file is not the expected network
// (…)" when it holds a network of other inputs or outputs than the step's, "{step}
// failed: the {label}'s file is damaged; …" when a model cannot be imported or run.
StepModels prepare_step_models(const ImageOptions& options, const ModelFileFn& model_file);

// Runs the steps of the stage that the options turn on, in table order; a picture whose
// options turn none on comes back as it went in.
Picture run_image_steps(StepStage stage, StepInputs& inputs, Picture picture);

} // namespace ruvo
