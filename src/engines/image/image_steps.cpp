#include "engines/image/image_steps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/model_catalogue.h"
#include "engines/image/background_removal.h"
#include "engines/image/resize_plan.h"
#include "engines/image/transform_image.h"
#include "engines/image/upscale.h"
#include "engines/image/watermark.h"
#include "picture/transform/orient.h"

namespace ruvo
{
namespace
{

// The icon writer takes at most 256 pixels a side. The resize step keeps icon outputs within
// that, but an upscale comes after it: a picture it would push past the limit is refused
// before the model runs, rather than after the work, by the writer.
void refuse_oversized_icon(const ImageOptions& options, const Picture& picture, std::uint8_t factor)
{
    constexpr std::uint32_t icon_side = 256;
    const std::uint64_t longest = std::uint64_t{std::max(picture.width, picture.height)} * factor;
    if (options.format != ImageFormat::Ico || longest <= icon_side) return;
    throw EngineError::invalid_options("icons can be at most 256 pixels a side, and upscaling this " +
                                       std::to_string(picture.width) + " × " + std::to_string(picture.height) +
                                       " picture by " + std::to_string(factor) + " would make it " +
                                       std::to_string(longest) + "; choose a smaller size or upscale factor");
}

// A model file that cannot be imported or run is damaged (a cut download, a file changed
// on disk); what the inference engine says about it names its own internals. A file that
// holds another network says so.
OnnxModel load_model(ModelId id, const ModelFileFn& model_file, InputShape shape, const std::string& failure_prefix,
                     const ExpectedNetwork& expected)
{
    const std::filesystem::path file = model_file_or_refuse(id, model_file);
    try {
        return OnnxModel::load(file, shape, failure_prefix, expected);
    } catch (const EngineError& error) {
        if (error.kind() != EngineError::Kind::Message || error.what() == expected.mismatch) throw;
        const std::string label(catalogue_entry(builtin_catalogue(), id).label);
        throw EngineError::message(failure_prefix + "the " + label +
                                   "'s file is damaged; remove the model and download it again");
    }
}

// "the {label} file is not the expected network ({what it should be})".
std::string wrong_network_text(ModelId id, const std::string& expected)
{
    return "the " + std::string(catalogue_entry(builtin_catalogue(), id).label) +
           " file is not the expected network (" + expected + ")";
}

ExpectedNetwork background_network()
{
    constexpr int height = kBackgroundModelInput.height;
    constexpr int width = kBackgroundModelInput.width;
    const std::string size = std::to_string(height) + "×" + std::to_string(width);
    return {{1, 3, height, width},
            {{1, 1, height, width}},
            wrong_network_text(ModelId::Background,
                               "it should take a 1×3×" + size + " picture and give a one-channel " + size + " mask")};
}

ExpectedNetwork face_network(std::size_t priors)
{
    const int boxes = static_cast<int>(priors);
    const std::string count = std::to_string(priors);
    return {{1, 3, kFaceModelInput.height, kFaceModelInput.width},
            {{1, boxes, 2}, {1, boxes, 4}},
            wrong_network_text(ModelId::Faces, "it should take a 1×3×" + std::to_string(kFaceModelInput.height) + "×" +
                                                   std::to_string(kFaceModelInput.width) + " picture and give " +
                                                   count + "×2 scores and " + count + "×4 boxes")};
}

ExpectedNetwork upscale_network()
{
    constexpr int scale = 4;
    return {{0, 3, 0, 0},
            {{1, 3, kUpscaleModelInput.height * scale, kUpscaleModelInput.width * scale}},
            wrong_network_text(ModelId::Upscale, "it should take a 3-channel picture and give one 4 times its size")};
}

void prepare_background(StepModels& models, ModelId id, const ModelFileFn& model_file)
{
    models.background.emplace(
        load_model(id, model_file, kBackgroundModelInput, kBackgroundRemovalFailed, background_network()));
}

void prepare_faces(StepModels& models, ModelId id, const ModelFileFn& model_file)
{
    std::vector<FacePrior> priors = face_priors();
    const ExpectedNetwork expected = face_network(priors.size());
    models.faces.emplace(
        FaceDetector{std::move(priors), load_model(id, model_file, kFaceModelInput, kFaceBlurFailed, expected)});
}

void prepare_upscale(StepModels& models, ModelId id, const ModelFileFn& model_file)
{
    models.upscale.emplace(load_model(id, model_file, kUpscaleModelInput, kUpscaleFailed, upscale_network()));
}

// What each step does to the picture.

Picture orient(StepInputs& in, Picture picture)
{
    return apply_orientation(std::move(picture), in.orientation);
}

// Crop, quarter turns and mirrors, each only when asked for.
Picture transform(StepInputs& in, Picture picture)
{
    const ImageOptions& options = in.options;
    return transform_image(std::move(picture), options.crop, options.rotate, options.flip_h, options.flip_v);
}

// Also keeps an icon within the sides its format allows.
Picture resize(StepInputs& in, Picture picture)
{
    const ResizePlan plan = plan_resize(in.options.resize, {picture.width, picture.height}, in.options.format);
    return apply_resize(std::move(picture), plan);
}

Picture upscale(StepInputs& in, Picture picture)
{
    const std::uint8_t factor = *in.options.upscale;
    refuse_oversized_icon(in.options, picture, factor);
    return upscale_image(in.models.upscale.value(), std::move(picture), factor);
}

Picture faces(StepInputs& in, Picture picture)
{
    return blur_faces(in.models.faces.value(), std::move(picture));
}

Picture background(StepInputs& in, Picture picture)
{
    return remove_background(in.models.background.value(), std::move(picture));
}

Picture watermark(StepInputs& in, Picture picture)
{
    return apply_watermark(std::move(picture), *in.options.watermark);
}

// Which options turn each step on.

bool always(const ImageOptions&)
{
    return true;
}
bool orient_on(const ImageOptions& options)
{
    return options.auto_orient;
}
bool upscale_on(const ImageOptions& options)
{
    return options.upscale.has_value();
}
bool faces_on(const ImageOptions& options)
{
    return options.blur_faces;
}
bool background_on(const ImageOptions& options)
{
    return options.remove_background;
}
bool watermark_on(const ImageOptions& options)
{
    return options.watermark.has_value();
}

struct ImageStep {
    std::string_view name;
    StepStage stage;
    bool (*on)(const ImageOptions& options);
    // The network the step runs, if any, and how it is loaded into the pipeline's models.
    std::optional<ModelId> model;
    void (*prepare)(StepModels& models, ModelId model, const ModelFileFn& model_file);
    Picture (*apply)(StepInputs& inputs, Picture picture);
};

// Every step, in the order they run.
constexpr std::array<ImageStep, 7> kSteps{{
    {"orient", StepStage::Load, orient_on, std::nullopt, nullptr, orient},
    {"transform", StepStage::Load, always, std::nullopt, nullptr, transform},
    {"resize", StepStage::Load, always, std::nullopt, nullptr, resize},
    {"upscale", StepStage::Finish, upscale_on, ModelId::Upscale, prepare_upscale, upscale},
    {"faces", StepStage::Finish, faces_on, ModelId::Faces, prepare_faces, faces},
    {"background", StepStage::Finish, background_on, ModelId::Background, prepare_background, background},
    {"watermark", StepStage::Finish, watermark_on, std::nullopt, nullptr, watermark},
}};

// The steps that run a network, in the order their networks are prepared.
std::vector<const ImageStep*> network_steps()
{
    std::vector<const ImageStep*> steps;
    for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
        if (step->model) steps.push_back(&*step);
    }
    return steps;
}

} // namespace

std::vector<ModelId> image_steps_models(const ImageOptions& options)
{
    std::vector<ModelId> models;
    for (const ImageStep* step : network_steps()) {
        if (step->on(options)) models.push_back(*step->model);
    }
    return models;
}

StepModels prepare_step_models(const ImageOptions& options, const ModelFileFn& model_file)
{
    StepModels models;
    for (const ImageStep* step : network_steps()) {
        if (step->on(options)) step->prepare(models, *step->model, model_file);
    }
    return models;
}

Picture run_image_steps(StepStage stage, StepInputs& inputs, Picture picture)
{
    for (const ImageStep& step : kSteps) {
        if (step.stage == stage && step.on(inputs.options)) picture = step.apply(inputs, std::move(picture));
    }
    return picture;
}

} // namespace ruvo
