// The image engine end to end on real pictures made by ImageMagick, judged by
// ImageMagick, qpdf and poppler.
#include "engines/image/process_images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/error_text.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ruvo::testing::alpha_range;
using ruvo::testing::checked_tool;
using ruvo::testing::identify;
using ruvo::testing::magick;
using ruvo::testing::read_file;
using ruvo::testing::with_exif_orientation;

using ::testing::DoubleNear;
using ::testing::ElementsAre;

// Each test gets a fresh fixture, so its own scratch folder and an empty progress list. Inputs go
// into dir and results into out, which lets a test list out and see only what the engine wrote.
class ProcessImagesTest : public ::testing::Test
{
  protected:
    ruvo::testing::ScratchDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    fs::path out = dir / "out";
    // Grows over every run of one test. A test that runs twice must check or empty it in between.
    std::vector<double> progress;
    // No test assigns it, so the engine gets it default-constructed; the face model test depends
    // on that.
    ModelFileFn model_file;

    void SetUp() override { fs::create_directories(out); }

    // Sends the JSON through parse_image_options, so a test exercises the option parser together
    // with the engine. The default cancel function answers no.
    std::vector<fs::path> run(
        const std::vector<fs::path>& inputs, const nlohmann::json& options,
        const CancelFn& cancelled = [] { return false; })
    {
        return process_images(
            inputs, out, parse_image_options(options), [this](double f) { progress.push_back(f); }, cancelled,
            model_file);
    }

    std::vector<std::string> out_names() const { return ruvo::testing::names_in(out); }

    // ImageMagick takes the file format from the extension of name, so the same call makes a PNG,
    // a JPEG or a WebP.
    fs::path gradient(const std::string& name, const std::string& size = "64x48")
    {
        return magick({"-size", size, "gradient:red-blue", (dir / name).string()});
    }
};

TEST_F(ProcessImagesTest, ThreePicturesOfDifferentFormatsMakeOneCombinedPdfOfThreeJpegs)
{
    const std::vector<fs::path> inputs{gradient("first.png"), gradient("second.jpg", "30x20"),
                                       gradient("third.webp", "16x16")};
    const auto written = run(inputs, {{"format", "pdf"}, {"pdfMode", "combined"}, {"rename", "{name}-{n}"}});
    ASSERT_EQ(written.size(), 1U);
    // The combined file is named after the first picture, with number 1.
    EXPECT_EQ(written[0], out / "first-1.pdf");
    // Pictures share the first 0.95 of the progress, about 0.317 for each of three, and the last
    // step to 1.0 comes after them.
    EXPECT_THAT(progress,
                ElementsAre(DoubleNear(0.95 / 3, 1e-6), DoubleNear(0.95 * 2 / 3, 1e-6), DoubleNear(0.95, 1e-6), 1.0));
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string images = checked_tool("pdfimages", {"-list", written[0].string()});
    // pdfimages prints two header lines and then one line per image, so three pictures give five
    // line ends.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 3) << images;
    // The blanks around the numbers keep a size from matching inside a longer number or another
    // column.
    for (const char* size : {" 64    48 ", " 30    20 ", " 16    16 "})
        EXPECT_NE(images.find(size), std::string::npos) << images;
    EXPECT_EQ(images.find("png"), std::string::npos);
    EXPECT_NE(images.find("jpeg"), std::string::npos);
}

TEST_F(ProcessImagesTest, OnePictureReportsHalfThenWholeAndTheSameStemTwiceIsNumbered)
{
    const auto input = gradient("photo.png");
    EXPECT_THAT(run({input}, {{"format", "jpg"}}), ElementsAre(out / "photo.jpg"));
    // Has to come before the second run, which appends its own values to the same list.
    EXPECT_THAT(progress, ElementsAre(0.5, 1.0));
    // A taken name is not overwritten: the second result gets " (1)" before its extension.
    EXPECT_THAT(run({input}, {{"format", "jpg"}}), ElementsAre(out / "photo (1).jpg"));
    EXPECT_EQ(identify(out / "photo (1).jpg", "%m %w %h"), "JPEG 64 48");
}

TEST_F(ProcessImagesTest, NoPicturesWriteNothingOneByOneAndAnEmptyPdfCombined)
{
    EXPECT_THAT(run({}, {{"format", "png"}}), ElementsAre());
    EXPECT_THAT(progress, ElementsAre());
    fs::path existing = out / "images.pdf";
    // Takes the default name, so the empty PDF has to move on to "images (1).pdf". The temporary
    // stream closes at the end of the statement, before the run starts.
    std::ofstream(existing) << "taken";
    EXPECT_THAT(run({}, {{"format", "pdf"}, {"pdfMode", "combined"}}), ElementsAre(out / "images (1).pdf"));
    // The run before it reported nothing, so this single 1.0 belongs to the combined job.
    EXPECT_THAT(progress, ElementsAre(1.0));
    checked_tool("qpdf", {"--check", (out / "images (1).pdf").string()});
}

// The PDF toolkit's picture operations ask for one PDF at a quality: the file, and the
// progress on the way, are those of a job with the same options.
TEST_F(ProcessImagesTest, PicturesToPdfWritesWhatACombinedJobAtItsQualityWrites)
{
    const std::vector<fs::path> inputs{gradient("first.png"), gradient("second.jpg", "30x20")};
    const fs::path typed = pictures_to_pdf({.pictures = inputs,
                                            .output_dir = out,
                                            .quality = 90,
                                            .progress = [this](double f) { progress.push_back(f); },
                                            .cancelled = [] { return false; }});
    // Empties the list while keeping the old values, so that the second job's progress can be
    // compared with the first's from its start.
    const std::vector<double> typed_progress = std::exchange(progress, {});
    const auto from_options = run(inputs, {{"format", "pdf"}, {"pdfMode", "combined"}, {"quality", 90}});
    EXPECT_EQ(typed, out / "first.pdf");
    EXPECT_THAT(from_options, ElementsAre(out / "first (1).pdf"));
    // Compares byte for byte, so the PDF may hold nothing that differs from run to run, such as
    // the time or its own file name.
    EXPECT_EQ(read_file(typed), read_file(from_options.at(0)));
    EXPECT_EQ(typed_progress, progress);
}

TEST_F(ProcessImagesTest, TransparencyIsFlattenedOntoTheBackgroundOnlyWhereTheFormatHasNoAlpha)
{
    // Left half fully transparent, right half opaque white.
    const auto input = magick(
        {"-size", "4x2", "xc:none", "-fill", "white", "-draw", "rectangle 2,0 3,1", (dir / "clear.png").string()});
    run({input}, {{"format", "jpg"}, {"background", "#FF0000"}, {"quality", 100}});
    // Red comes back as 254 even at quality 100, through JPEG's rounding to YCbCr: 255,0,0 is
    // stored as Y 76, Cb 85, Cr 255, and 76 + 1.402 × 127 is 254.05.
    EXPECT_EQ(identify(out / "clear.jpg", "%[pixel:p{0,0}]"), "srgb(254,0,0)");
    for (const char* format : {"png", "webp", "tiff", "avif", "ico"}) {
        run({input}, {{"format", format}});
        // Lowest and highest alpha: both the clear and the opaque half have survived.
        EXPECT_EQ(alpha_range(out / ("clear." + std::string(format))), "0 255") << format;
    }
}

TEST_F(ProcessImagesTest, AWatermarkPictureThatIsGoneFailsBeforeAnyPictureIsRead)
{
    // Neither the mark nor the input exists. The error has to name the mark, which shows that it
    // is looked for first.
    const auto missing = dir / "mark.png";
    try {
        run({dir / "not-even-there.png"},
            {{"format", "png"}, {"watermark", {{"kind", "image"}, {"path", missing.string()}}}});
        FAIL() << "expected an error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::FileNotFound);
        EXPECT_EQ(error.payload(), missing.string());
    }
}

TEST_F(ProcessImagesTest, AModelThatIsGoneFailsBeforeAnyPictureIsRead)
{
    // The input does not exist either, so getting the message about the model proves that the
    // model is asked for before the picture is opened.
    EXPECT_EQ(ruvo::testing::error_text([&] {
                  run({dir / "not-even-there.png"}, {{"format", "png"}, {"blurFaces", true}});
              }),
              "Invalid options: download the face model first (it is needed once)");
    EXPECT_TRUE(out_names().empty());
}

TEST_F(ProcessImagesTest, TextAndLogoWatermarksAreDrawnOnTheWrittenPicture)
{
    const fs::path fonts = dir / "fonts";
    fs::create_directories(fonts);
    // Creating a link does not check its target, so this line succeeds even on a machine where the
    // Liberation font is not installed.
    fs::create_symlink("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", fonts / "arial.ttf");
    // Stays in force until the end of the test, so both runs below see this font folder.
    const ruvo::testing::ScopedEnv fonts_env("RUVO_FONTS_DIR", fonts.string());
    const fs::path input = magick({"-size", "200x100", "xc:white", (dir / "plain.jpg").string()});
    const fs::path logo = magick({"-size", "40x20", "xc:blue", (dir / "logo.png").string()});

    // The text size is a percentage of the picture's width: 10 of 200 makes letters of 20 px.
    run({input}, {{"format", "png"},
                  {"rename", "text"},
                  {"watermark",
                   {{"kind", "text"},
                    {"text", "MMMM"},
                    {"color", "#FF0000"},
                    {"size", 10},
                    {"opacity", 1},
                    {"position", "topLeft"}}}});
    // 20 px letters 3 px in from the top left: fully red strokes there (green 0 only
    // where the text covers whole pixels), the far corner untouched.
    EXPECT_EQ(checked_tool("convert", {(out / "text.png").string(), "-crop", "60x24+0+0", "-format",
                                       "%[fx:minima.g*255] %[fx:maxima.r*255]", "info:"}),
              "0 255");
    EXPECT_EQ(identify(out / "text.png", "%[pixel:p{199,99}]"), "srgba(255,255,255,1)");

    // Here too size counts in percent of the width, 20 of 200 being 40 px. Half opacity leaves
    // blue at 255 and takes red and green from 255 to 127.5, rounded to 128. The third pixel lies
    // just outside the mark's corner and must stay white.
    run({input},
        {{"format", "png"},
         {"rename", "logo"},
         {"watermark",
          {{"kind", "image"}, {"path", logo.string()}, {"size", 20}, {"opacity", 0.5}, {"position", "bottomRight"}}}});
    // A 40 × 20 mark 3 px from the bottom right (columns 157-196, rows 77-96), half blue over white.
    EXPECT_EQ(identify(out / "logo.png", "%[pixel:p{196,96}] %[pixel:p{157,77}] %[pixel:p{156,76}]"),
              "srgba(128,128,255,1) srgba(128,128,255,1) srgba(255,255,255,1)");
}

TEST_F(ProcessImagesTest, ACombinedJobCancelledDuringItsSecondPictureWritesNothing)
{
    const std::vector<fs::path> inputs{gradient("a.png"), gradient("b.png"), gradient("c.png")};
    int checks = 0;
    // The first two questions are answered no and the third yes.
    EXPECT_THROW(run(inputs, {{"format", "pdf"}, {"pdfMode", "combined"}}, [&] { return ++checks > 2; }), EngineError);
    // Exactly three: once the answer was yes, the job does not ask again.
    EXPECT_EQ(checks, 3);
    EXPECT_THAT(out_names(), ElementsAre());
}

TEST_F(ProcessImagesTest, ACombinedJobStopsAtAPictureItCannotReadAndWritesNothing)
{
    const auto broken = dir / "b.png";
    // The extension says PNG but the content does not, so the failure comes from reading the
    // picture and not from a file that cannot be found.
    std::ofstream(broken) << "not a picture";
    try {
        run({gradient("a.png"), broken, gradient("c.png")}, {{"format", "pdf"}, {"pdfMode", "combined"}});
        FAIL() << "expected an error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
    }
    // The first picture was fine, yet nothing of it may be left in the output folder.
    EXPECT_THAT(out_names(), ElementsAre());
}

TEST_F(ProcessImagesTest, TwoPerImagePdfsAreNamedAfterTheirPictures)
{
    run({gradient("one.png")}, {{"format", "pdf"}});
    run({gradient("two.jpg")}, {{"format", "pdf"}});
    EXPECT_THAT(out_names(), ElementsAre("one.pdf", "two.pdf"));
    const std::string info = checked_tool("pdfinfo", {(out / "two.pdf").string()});
    // A pixel counts as 0.75 pt, which is 96 pixels to the inch: 64 × 48 pixels give 48 × 36 pt.
    // The regex allows for the padding pdfinfo puts after its labels.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +48 x 36 pts"))) << info;
}

TEST_F(ProcessImagesTest, OrientationAndExifFollowAutoOrientAndKeepMetadata)
{
    // A 40 × 20 picture whose EXIF asks for a quarter turn clockwise.
    const auto plain = magick({"-size", "40x20", "gradient:white-black", (dir / "plain.jpg").string()});
    const auto input = dir / "turned.jpg";
    std::ofstream(input, std::ios::binary) << with_exif_orientation(read_file(plain), 6);
    // Makes sure the input really carries the tag; without it the checks below would say nothing
    // about turning.
    ASSERT_EQ(identify(input, "%[EXIF:Orientation]"), "6");

    // exiftool reads EXIF from every container (ImageMagick 6 misses PNG's eXIf chunk).
    const auto orientation = [](const fs::path& file) {
        // -n prints the number instead of a phrase and -s3 the bare value. A file without the tag
        // prints nothing, which the last checks compare with an empty string.
        return checked_tool("exiftool", {"-n", "-s3", "-Orientation", file.string()});
    };
    run({input}, {{"format", "jpg"}, {"keepMetadata", true}});
    // The turn is done in the pixels, so the sides swap and the kept tag must go back to 1; left
    // at 6, viewers would turn the picture a second time.
    EXPECT_EQ(identify(out / "turned.jpg", "%w %h"), "20 40");
    EXPECT_EQ(orientation(out / "turned.jpg"), "1\n");

    run({input}, {{"format", "png"}, {"keepMetadata", true}, {"autoOrient", false}});
    // Without autoOrient the pixels stay as stored and the tag stays 6, leaving the turn to the
    // viewer.
    EXPECT_EQ(identify(out / "turned.png", "%w %h"), "40 20");
    EXPECT_EQ(orientation(out / "turned.png"), "6\n");

    for (const char* format : {"avif", "webp"}) {
        run({input}, {{"format", format}, {"keepMetadata", true}});
        EXPECT_EQ(orientation(out / ("turned." + std::string(format))), "1\n") << format;
    }
    run({input}, {{"format", "webp"}, {"keepMetadata", true}, {"autoOrient", false}});
    // Numbered because the loop above has already written turned.webp.
    EXPECT_EQ(orientation(out / "turned (1).webp"), "6\n");

    run({input}, {{"format", "pdf"}, {"keepMetadata", true}});
    // A PDF carries no orientation tag even when metadata is to be kept.
    EXPECT_EQ(orientation(out / "turned.pdf"), "");
    run({input}, {{"format", "jpg"}});
    EXPECT_EQ(orientation(out / "turned (1).jpg"), "") << "without keepMetadata";
}

} // namespace
} // namespace ruvo
