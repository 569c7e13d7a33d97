#include "engines/image/ai_steps.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/model_catalogue.h"
#include "engines/image/background_removal.h"
#include "engines/image/upscale.h"
#include "engines/image/watermark.h"

namespace ruvo
{
namespace
{

// The icon writer takes at most 256 pixels a side. The load step keeps icon outputs within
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

} // namespace

AiModels prepare_ai_models(const ImageOptions& options, const ModelFileFn& model_file)
{
    AiModels models;
    if (options.remove_background) {
        models.background.emplace(load_model(ModelId::Background, model_file, kBackgroundModelInput,
                                             kBackgroundRemovalFailed, background_network()));
    }
    if (options.blur_faces) {
        std::vector<FacePrior> priors = face_priors();
        const ExpectedNetwork expected = face_network(priors.size());
        models.faces.emplace(FaceDetector{
            std::move(priors), load_model(ModelId::Faces, model_file, kFaceModelInput, kFaceBlurFailed, expected)});
    }
    if (options.upscale) {
        models.upscale.emplace(
            load_model(ModelId::Upscale, model_file, kUpscaleModelInput, kUpscaleFailed, upscale_network()));
    }
    return models;
}

Picture apply_ai_steps(AiModels& models, const ImageOptions& options, Picture picture)
{
    if (models.upscale && options.upscale) {
        refuse_oversized_icon(options, picture, *options.upscale);
        picture = upscale_image(*models.upscale, std::move(picture), *options.upscale);
    }
    if (models.faces) picture = blur_faces(*models.faces, std::move(picture));
    if (models.background) picture = remove_background(*models.background, std::move(picture));
    if (options.watermark) picture = apply_watermark(std::move(picture), *options.watermark);
    return picture;
}

} // namespace ruvo
