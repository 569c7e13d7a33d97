#include "engines/image/image_steps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/model_catalogue.h"
#include "engines/image/background_removal.h"
#include "engines/image/image_formats.h"
#include "engines/image/resize_plan.h"
#include "engines/image/transform_image.h"
#include "engines/image/upscale.h"
#include "engines/image/watermark.h"
#include "picture/transform/orient.h"

namespace ruvo
{
namespace
{

// A format with a largest side (an icon's 256 pixels) has its writer refuse a larger
// picture. The resize step keeps outputs within that, but an upscale comes after it: a
// picture it would push past the limit is refused before the model runs, rather than
// after the work, by the writer.
void refuse_oversized_output(const ImageOptions& options, const Picture& picture, std::uint8_t factor)
{
    const ImageFormatRow& format = image_format_row(options.format);
    const std::uint64_t longest = std::uint64_t{std::max(picture.width, picture.height)} * factor;
    if (!format.largest_side || longest <= *format.largest_side) return;
    throw EngineError::invalid_options(std::string(format.files_called) + " can be at most " +
                                       std::to_string(*format.largest_side) + " pixels a side, and upscaling this " +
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
    refuse_oversized_output(in.options, picture, factor);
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

// What each step holds at its peak.

struct PeakInputs {
    const ImageOptions& options;
    const std::optional<LogoSize>& logo;
    bool networks_reckoned = false;
};

// Nothing: the turn an orientation asks for is in the file's EXIF, which the declared size
// does not tell.
void reckon_orient(PeakReckoning&, PeakInputs&) {}

// A crop, a turn or a mirror: the new picture beside the one it is made from, counted at
// the whole picture's size.
void reckon_transform(PeakReckoning& reckoning, PeakInputs& in)
{
    const ImageOptions& options = in.options;
    if (!options.crop && options.rotate == 0 && !options.flip_h && !options.flip_v) return;
    const bool quarter_turn = options.rotate == 90 || options.rotate == 270;
    reckoning.becomes(quarter_turn ? reckoning.height() : reckoning.width(),
                      quarter_turn ? reckoning.width() : reckoning.height());
}

// The picture, the resampler's half-done picture and the result; a cover's cut after it.
void reckon_resize(PeakReckoning& reckoning, PeakInputs& in)
{
    const PictureSize size{static_cast<std::uint32_t>(reckoning.width()),
                           static_cast<std::uint32_t>(reckoning.height())};
    const ResizePlan plan = plan_resize(in.options.resize, size, in.options.format);
    PictureSize resampled = planned_size(plan, size);
    if (plan.kind == ResizePlan::Kind::Cover) resampled = cover_geometry(plan.box, size).scaled;
    if (resampled == size) return;
    // The resampler's half-done picture has the new size along one side: at most the larger.
    const std::uint64_t middle = std::max(reckoning.picture_bytes(resampled.width, reckoning.height()),
                                          reckoning.picture_bytes(reckoning.width(), resampled.height));
    reckoning.becomes(resampled.width, resampled.height, middle);
    const PictureSize cut = planned_size(plan, size);
    if (cut != resampled) reckoning.becomes(cut.width, cut.height);
}

// The networks read 8-bit copies of the picture (RGBA and RGB) and answer an 8-bit
// picture, `factor` times its sides. The network steps are reckoned together, by the
// first of them that runs.
void reckon_network(PeakReckoning& reckoning, PeakInputs& in, std::uint64_t factor)
{
    if (in.networks_reckoned) return;
    in.networks_reckoned = true;
    const std::uint64_t copies = 2 * reckoning.eight_bit_bytes();
    reckoning.becomes_eight_bit(reckoning.width() * factor, reckoning.height() * factor, copies);
}

void reckon_upscale(PeakReckoning& reckoning, PeakInputs& in)
{
    reckon_network(reckoning, in, *in.options.upscale);
}

void reckon_same_size_network(PeakReckoning& reckoning, PeakInputs& in)
{
    reckon_network(reckoning, in, 1);
}

// The mark is drawn on an 8-bit RGBA copy; a logo is decoded at the size its header
// declares and scaled into the mark, beside it.
void reckon_watermark(PeakReckoning& reckoning, PeakInputs& in)
{
    reckoning.becomes_eight_bit(reckoning.width(), reckoning.height());
    const auto* logo_mark = std::get_if<WatermarkImage>(&*in.options.watermark);
    if (!logo_mark || !in.logo) return;
    reckoning.beside(logo_mark_work_bytes(static_cast<std::uint32_t>(reckoning.width()),
                                          static_cast<std::uint32_t>(reckoning.height()), in.logo->width,
                                          in.logo->height, in.logo->sample_bytes, *logo_mark));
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
    void (*reckon)(PeakReckoning& reckoning, PeakInputs& inputs);
};

// Every step, in the order they run.
constexpr std::array<ImageStep, 7> kSteps{{
    {"orient", StepStage::Load, orient_on, std::nullopt, nullptr, orient, reckon_orient},
    {"transform", StepStage::Load, always, std::nullopt, nullptr, transform, reckon_transform},
    {"resize", StepStage::Load, always, std::nullopt, nullptr, resize, reckon_resize},
    {"upscale", StepStage::Finish, upscale_on, ModelId::Upscale, prepare_upscale, upscale, reckon_upscale},
    {"faces", StepStage::Finish, faces_on, ModelId::Faces, prepare_faces, faces, reckon_same_size_network},
    {"background", StepStage::Finish, background_on, ModelId::Background, prepare_background, background,
     reckon_same_size_network},
    {"watermark", StepStage::Finish, watermark_on, std::nullopt, nullptr, watermark, reckon_watermark},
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

void reckon_image_steps(PeakReckoning& reckoning, const ImageOptions& options, const std::optional<LogoSize>& logo)
{
    PeakInputs inputs{options, logo};
    for (const ImageStep& step : kSteps) {
        if (step.on(options)) step.reckon(reckoning, inputs);
    }
}

} // namespace ruvo
