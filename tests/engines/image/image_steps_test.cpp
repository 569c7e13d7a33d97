// The finishing steps that run a network: which models a job prepares and in what order,
// the refusals that come before any picture is read, and the icon-size check ahead of an
// upscale.
#include "engines/image/image_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/image/background_removal.h"
#include "engines/image/face_blur.h"
#include "engines/image/upscale.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/test_models.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ruvo::testing::error_text;
using ::testing::ElementsAre;

// Builds options from just the fields a test cares about and parses them with parse_image_options,
// so a field it refuses shows up as an error here.
ImageOptions options_of(nlohmann::json fields)
{
    // An argument of {} arrives as a null json, and value() on the next line throws for anything
    // but an object.
    if (fields.is_null()) fields = nlohmann::json::object();
    // A test's own format wins, as "ico" does in the icon test; the others get "png".
    fields["format"] = fields.value("format", "png");
    return parse_image_options(fields);
}

// The picture through the finishing steps, as the pipeline runs them after loading it.
Picture finish(StepModels& models, const ImageOptions& options, Picture picture)
{
    StepInputs inputs{options, models};
    // The picture came in by value, so a caller passing a named one keeps its own copy to compare
    // the result with.
    return run_image_steps(StepStage::Finish, inputs, std::move(picture));
}

// GoogleTest builds a new fixture for each test, so the scratch directory and the list of requests
// start empty every time.
class ImageStepsTest : public ::testing::Test
{
  protected:
    ruvo::testing::ScratchDir dir;
    // Requests in the order they came, including those answered with no file. A test that prepares
    // models more than once and checks this list must clear it in between.
    std::vector<ModelId> asked;

    // A generated network of the shape each step expects.
    fs::path network_for(ModelId id)
    {
        using ruvo::testing::generate_model;
        // Each network has its own file name, so all three can lie in the scratch directory
        // together.
        if (id == ModelId::Upscale) return generate_model("upscaler.py", {"nearest"}, dir / "upscale.onnx");
        // The empty list plants no faces, which is enough where only loading matters.
        if (id == ModelId::Faces) return generate_model("face_detector.py", {"faces", "[]"}, dir / "faces.onnx");
        // Background is the fall-through, so a new ModelId would silently get this mask network
        // until it has a branch of its own.
        return generate_model("brightness_mask.py", {"brightness"}, dir / "background.onnx");
    }

    // Answers the step's generated network for the models in `installed` and records
    // every model asked for.
    ModelFileFn store(std::vector<ModelId> installed)
    {
        // The list is copied because the parameter is gone once store returns. The fixture is held
        // by pointer, so the function must not outlive the test.
        return [this, installed](ModelId id) -> std::optional<fs::path> {
            // Recorded before the lookup, so a model that is not installed still appears in the
            // list; the order test relies on that.
            asked.push_back(id);
            if (std::find(installed.begin(), installed.end(), id) == installed.end()) return std::nullopt;
            return network_for(id);
        };
    }

    // Answers `file` for every model.
    static ModelFileFn every_model_in(const fs::path& file)
    {
        // Ignores the id and records nothing, so tests using it cannot check what was asked for.
        return [file](ModelId) -> std::optional<fs::path> { return file; };
    }
};

// With no step on, the empty store is never consulted and the finishing stage must hand back the
// same 16-bit samples, not a converted copy.
TEST_F(ImageStepsTest, OptionsWithoutStepsLoadNothingAndKeepThePicturesLayout)
{
    StepModels models = prepare_step_models(options_of({}), store({}));
    EXPECT_TRUE(asked.empty());
    Picture grey = Picture::blank(3, 2, PixelLayout::Grey16);
    // The fifth of the 3 × 2 = 6 samples gets the 16-bit maximum, so the comparison covers more
    // than blank pixels.
    grey.data<std::uint16_t>()[4] = 65535;
    const Picture out = finish(models, options_of({}), grey);
    EXPECT_EQ(out.layout, PixelLayout::Grey16);
    EXPECT_EQ(out.samples, grey.samples);
}

TEST_F(ImageStepsTest, AMissingModelIsNamedInTheUsersWords)
{
    const struct {
        nlohmann::json options;
        std::string text;
    } cases[] = {
        {{{"removeBackground", true}}, "Invalid options: download the background model first (it is needed once)"},
        {{{"blurFaces", true}}, "Invalid options: download the face model first (it is needed once)"},
        {{{"upscale", 2}}, "Invalid options: download the upscaling model first (it is needed once)"},
    };
    // One step is on in each case and nothing is installed, so the message can only be about that
    // step's model.
    for (const auto& c : cases)
        EXPECT_EQ(error_text([&] { prepare_step_models(options_of(c.options), store({})); }), c.text) << c.options;
}

TEST_F(ImageStepsTest, ModelsArePreparedBackgroundFirstAndOnlyForTheStepsThatAreOn)
{
    // A json object keeps its keys sorted, with blurFaces ahead of removeBackground, so the
    // expected order cannot come from walking the fields.
    const auto all = options_of({{"removeBackground", true}, {"blurFaces", true}, {"upscale", 4}});
    // Only the last model is absent. The first two are found, then the third request fails, which
    // is why the list below holds all three.
    EXPECT_EQ(error_text([&] {
                  prepare_step_models(all, store({ModelId::Background, ModelId::Faces}));
              }),
              "Invalid options: download the upscaling model first (it is needed once)");
    EXPECT_THAT(asked, ElementsAre(ModelId::Background, ModelId::Faces, ModelId::Upscale));

    // The failed attempt left three entries behind.
    asked.clear();
    // The face model is neither needed nor installed here, so asking for it would show in the list
    // and also make the preparation fail.
    const auto two = options_of({{"removeBackground", true}, {"upscale", 2}});
    const StepModels models = prepare_step_models(two, store({ModelId::Background, ModelId::Upscale}));
    EXPECT_THAT(asked, ElementsAre(ModelId::Background, ModelId::Upscale));
    EXPECT_TRUE(models.background && models.upscale && !models.faces);
}

// What a job needs installed is what its pipeline will load, in the same order.
TEST_F(ImageStepsTest, TheModelsAJobNeedsAreTheOnesItsStepsPrepare)
{
    // With everything installed, preparation never stops early and the recorded list is complete.
    const std::vector<ModelId> every{ModelId::Background, ModelId::Faces, ModelId::Upscale};
    for (const nlohmann::json& fields :
         {nlohmann::json::object(), nlohmann::json{{"upscale", 4}, {"watermark", {{"kind", "text"}, {"text", "x"}}}},
          nlohmann::json{{"blurFaces", true}, {"removeBackground", true}},
          nlohmann::json{{"removeBackground", true}, {"blurFaces", true}, {"upscale", 2}}}) {
        asked.clear();
        const ImageOptions options = options_of(fields);
        prepare_step_models(options, store(every));
        // Vectors compare element by element, so a different order fails as surely as a missing or
        // extra model.
        EXPECT_EQ(image_steps_models(options), asked) << fields;
    }
}

// The inference engine's own words (its layers, its shape checks) mean nothing to the user.
TEST_F(ImageStepsTest, ADamagedModelFailsSayingWhichModelToDownloadAgain)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // model is loaded.
    std::ofstream(dir / "damaged.onnx") << "this is not a network";
    EXPECT_EQ(error_text([&] {
                  prepare_step_models(options_of({{"upscale", 2}}), every_model_in(dir / "damaged.onnx"));
              }),
              "upscaling failed: the upscaling model's file is damaged; remove the model and download it again");
}

TEST_F(ImageStepsTest, AnIconThatAnUpscaleWouldPushPast256PixelsIsRefusedBeforeTheModelRuns)
{
    // The source fits an icon, but its longer side becomes 200 × 2 = 400, above 256. The other
    // side, 120 × 2 = 240, would still fit, so one side too long is enough.
    const auto options = options_of({{"format", "ico"}, {"upscale", 2}});
    // Preparation succeeds because the picture's size is not known yet; the refusal can only come
    // from the finishing steps.
    StepModels models = prepare_step_models(options, store({ModelId::Upscale}));
    EXPECT_EQ(error_text([&] { finish(models, options, Picture::blank(200, 120, PixelLayout::Rgba8)); }),
              "Invalid options: icons can be at most 256 pixels a side, and upscaling this 200 × 120 "
              "picture by 2 would make it 400; choose a smaller size or upscale factor");
}

// Loads networks that are readable but have the wrong inputs or outputs. Each row turns on one
// step, so the file given for every model is judged as that step's model alone.
TEST_F(ImageStepsTest, AFileHoldingAnotherNetworkIsRefusedWithTheShapeItShouldHave)
{
    using ruvo::testing::generate_model;
    const std::string faces_text = "the face model file is not the expected network (it should take a 1×3×240×320 "
                                   "picture and give 4420×2 scores and 4420×4 boxes)";
    // The same text is expected for factors 2 and 4, since the network itself must always enlarge
    // 4 times whatever the job asks for.
    const std::string upscale_text = "the upscaling model file is not the expected network (it should take a "
                                     "3-channel picture and give one 4 times its size)";
    const std::string background_text = "the background model file is not the expected network (it should take a "
                                        "1×3×320×320 picture and give a one-channel 320×320 mask)";
    const struct {
        const char* script;
        const char* kind;
        nlohmann::json options;
        // A reference to one of the strings above, which therefore have to be declared before the
        // table and outlive it.
        const std::string& text;
    } cases[] = {
        {"face_detector.py", "short_boxes", {{"blurFaces", true}}, faces_text},
        {"face_detector.py", "scores_only", {{"blurFaces", true}}, faces_text},
        {"face_detector.py", "wide_input", {{"blurFaces", true}}, faces_text},
        {"upscaler.py", "not_enlarged", {{"upscale", 4}}, upscale_text},
        {"upscaler.py", "one_channel", {{"upscale", 2}}, upscale_text},
        {"upscaler.py", "only_wider", {{"upscale", 2}}, upscale_text},
        {"brightness_mask.py", "wrong_count", {{"removeBackground", true}}, background_text},
        {"test_networks.py", "double", {{"removeBackground", true}}, background_text},
        {"test_networks.py", "double", {{"blurFaces", true}}, faces_text},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{c.kind};
        // The face detector script takes a list of planted faces as a second argument; the other
        // scripts get the kind alone.
        if (std::string(c.script) == "face_detector.py") args.push_back("[]");
        // Files are named by kind only. The two "double" rows share a name, but both make it from
        // the same script and argument.
        const fs::path file = generate_model(c.script, args, dir / (std::string(c.kind) + ".onnx"));
        EXPECT_EQ(error_text([&] { prepare_step_models(options_of(c.options), every_model_in(file)); }), c.text)
            << c.script << " " << c.kind;
    }
}

TEST_F(ImageStepsTest, ThePublishedBackgroundModelIsTheExpectedNetwork)
{
    // Preparing the model is the whole test, because the shape checks happen there, as the
    // refusals above show; no picture is run.
    const StepModels real = prepare_step_models(options_of({{"removeBackground", true}}),
                                                every_model_in(ruvo::testing::real_background_model()));
    EXPECT_TRUE(real.background.has_value());
}

// A picture with some structure in every channel, so each step changes something.
Picture patterned(std::uint32_t width, std::uint32_t height)
{
    Picture picture = Picture::blank(width, height, PixelLayout::Rgb8);
    auto samples = picture.data<std::uint8_t>();
    // Here i / 3 is the pixel's index, so neighbours differ as well as channels: the first pixel
    // is 0, 37, 74 and the second 122, 159, 196. Having no randomness matters, because the order
    // test builds the picture several times and compares the results.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>((i * 37 + (i / 3) * 11) % 256);
    return picture;
}

// Models are prepared background first, but the steps run in another order. The test runs the
// chain once through the stage and once by hand, then compares the samples.
TEST_F(ImageStepsTest, TheStepsRunUpscaleThenFacesThenBackgroundOnWhatTheStepBeforeLeft)
{
    using ruvo::testing::generate_model;
    // One planted face in the middle of the detector's view.
    const fs::path upscaler = generate_model("upscaler.py", {"nearest"}, dir / "upscale.onnx");
    const fs::path detector =
        generate_model("face_detector.py", {"faces", "[[1862, 0, 8, 0, 0, 0, 0]]"}, dir / "faces.onnx");
    const fs::path mask = generate_model("brightness_mask.py", {"brightness"}, dir / "background.onnx");
    // Captures the three paths by reference, so it is good only inside this test.
    const ModelFileFn files = [&](ModelId id) -> std::optional<fs::path> {
        return id == ModelId::Upscale ? upscaler : id == ModelId::Faces ? detector : mask;
    };
    const auto options = options_of({{"upscale", 2}, {"blurFaces", true}, {"removeBackground", true}});
    StepModels models = prepare_step_models(options, files);
    const Picture chained = finish(models, options, patterned(60, 40));
    // The picture went in as Rgb8, so the alpha channel was added on the way. The size is 60 × 40
    // doubled: the job's factor decides it, not the network's own 4 times.
    EXPECT_EQ(chained.layout, PixelLayout::Rgba8);
    EXPECT_EQ(chained.width, 120U);
    EXPECT_EQ(chained.height, 80U);

    // Loads the same three files again, apart from the prepared models, so the calls by hand share
    // no model object with the chain.
    OnnxModel up = OnnxModel::load(upscaler, kUpscaleModelInput, kUpscaleFailed);
    FaceDetector faces{face_priors(), OnnxModel::load(detector, kFaceModelInput, kFaceBlurFailed)};
    OnnxModel background = OnnxModel::load(mask, kBackgroundModelInput, kBackgroundRemovalFailed);
    // Reads from the inside out: upscale, then faces, then background.
    const Picture in_order = remove_background(background, blur_faces(faces, upscale_image(up, patterned(60, 40), 2)));
    EXPECT_EQ(chained.samples, in_order.samples);
    // The order shows: faces blurred before the upscale leave other pixels.
    const Picture faces_first =
        remove_background(background, upscale_image(up, blur_faces(faces, patterned(60, 40)), 2));
    // Without this check the equality above would prove little, as it would also hold if the two
    // orders gave the same pixels.
    EXPECT_NE(chained.samples, faces_first.samples);
}

} // namespace
} // namespace ruvo
