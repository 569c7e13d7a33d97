// Pages into slide pictures and the toSlides operation, with the real PDFium.
#include <gtest/gtest.h>

#include <stop_token>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/slides/slide_pictures.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::error_text;
using testing::FixturePage;
using testing::ScratchDir;

TEST(SlideRenderScale, DrawsAt150DpiButNeverMuchWiderThan2000Pixels)
{
    // Widths are in points, so 150 / 72 is the scale for 150 dots per inch. At 960 points that
    // gives exactly 2000 pixels; beyond it the scale is 2000 / width, so 4000 points get 0.5. A
    // width of zero falls back to the plain scale, as a division by it would have no useful
    // result.
    const std::pair<float, float> cases[] = {
        {612, 150.0F / 72}, {960, 150.0F / 72}, {1200, 2000.0F / 1200}, {4000, 0.5F}, {0, 150.0F / 72},
    };
    for (const auto& [width, scale] : cases)
        EXPECT_FLOAT_EQ(slide_render_scale(width), scale) << width;
}

class Slides : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    // The name x.pdf is what makes the job's output x.pptx. A second call in the same test would
    // write to the same name.
    fs::path pdf(const std::vector<FixturePage>& pages) { return in.write("x.pdf", testing::make_pdf(pages)); }

    std::vector<fs::path> run(const fs::path& input, std::stop_token stop = {})
    {
        // Goes through the job's entry point with the operation as JSON, so these tests cover the
        // choice of operation as well as the rendering and the writing.
        return run_pdf_job(
            {input}, out.path(), json{{"op", "toSlides"}}, [this](double f) { progress.push_back(f); }, stop);
    }

    std::string part(const fs::path& pptx, const std::string& name)
    {
        // Unpacks one entry of the package to standard output and returns its bytes.
        return checked_tool("unzip", {"-p", pptx.string(), name});
    }

    ScratchDir in;
    ScratchDir out;
    std::vector<double> progress;
};

TEST_F(Slides, RendersEveryPageAsAJpegOfItsOwnSize)
{
    const fs::path input = pdf({{1200, 675, "Wide"}, {612, 792, "Letter"}});
    std::vector<double> done;
    const auto pictures = render_slide_pictures(input, [&](double f) { done.push_back(f); }, {});
    ASSERT_EQ(pictures.size(), 2U);
    // The scale is worked out for each page: 1200 points are capped at 2000 pixels, which makes
    // 675 points 1125, while 612 points stay at 150 dots per inch and give 1275.
    EXPECT_EQ(pictures[0].width, 2000U);
    EXPECT_EQ(pictures[0].height, 1125U);
    EXPECT_EQ(pictures[1].width, 1275U);
    EXPECT_EQ(pictures[1].height, 1650U);
    for (const SlidePicture& picture : pictures) {
        const fs::path file = in.write("page.jpg", picture.jpeg);
        // Asks ImageMagick for the format and size, so the width and height in the struct are held
        // against the encoded picture itself.
        const std::string seen = checked_tool("identify", {"-format", "%m %wx%h", file.string()});
        EXPECT_EQ(seen, "JPEG " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
    }
    EXPECT_EQ(done, (std::vector<double>{0.5, 1.0}));
}

TEST_F(Slides, FivePortraitPagesGiveFiveSlidesOfTheirShapeWithProgressByPage)
{
    const auto outputs = run(pdf(testing::letter_pages(5)));
    ASSERT_EQ(outputs, std::vector<fs::path>{out / "x.pptx"});
    EXPECT_EQ(out.names(), std::vector<std::string>{"x.pptx"});
    // Drawing the pages fills the first nine tenths, 0.9 / 5 = 0.18 for each of the five, and the
    // last report brings it to 1.0.
    const std::vector<double> expected{0.18, 0.36, 0.54, 0.72, 0.9, 1.0};
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-6);
    // The height comes from the Letter page: 9144000 × 1650 / 1275, cut to a whole number.
    EXPECT_NE(part(outputs[0], "ppt/presentation.xml").find(R"(<p:sldSz cx="9144000" cy="11833411"/>)"),
              std::string::npos);
    EXPECT_EQ(part(outputs[0], "ppt/media/image5.jpeg").substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(Slides, ALandscapeFirstPageMakesWideSlidesForEveryPage)
{
    const auto outputs = run(pdf({{1200, 675, "Wide"}, {612, 792, "Tall"}}));
    ASSERT_EQ(outputs.size(), 1U);
    const std::string presentation = part(outputs[0], "ppt/presentation.xml");
    EXPECT_NE(presentation.find(R"(<p:sldSz cx="9144000" cy="5143500"/>)"), std::string::npos) << presentation;
    // The second page is portrait, yet its picture is given the size of the first page's slide.
    EXPECT_NE(part(outputs[0], "ppt/slides/slide2.xml").find(R"(<a:ext cx="9144000" cy="5143500"/>)"),
              std::string::npos);
}

TEST_F(Slides, AStopWhileRenderingLeavesNoPartFile)
{
    std::stop_source stop;
    const fs::path input = pdf(testing::letter_pages(4));
    EXPECT_EQ(error_text([&] {
                  run_pdf_job(
                      {input}, out.path(), json{{"op", "toSlides"}},
                      [&](double f) {
                          progress.push_back(f);
                          // Asks for the stop from within the second page's report, while two
                          // pages are still to be drawn.
                          if (progress.size() == 2) stop.request_stop();
                      },
                      stop.get_token());
              }),
              "Cancelled");
    EXPECT_EQ(progress.size(), 2U); // no third page was drawn
    EXPECT_TRUE(out.names().empty());
}

TEST_F(Slides, APdfWithoutPagesIsRefusedAndLeavesNothing)
{
    EXPECT_EQ(error_text([&] { run(pdf({})); }), "the PDF has no pages");
    EXPECT_TRUE(out.names().empty());
    // Not even a first report may come, since the refusal precedes any drawing.
    EXPECT_TRUE(progress.empty());
}

TEST_F(Slides, AFileThatIsNoPdfGivesTheOpenErrorAndNothing)
{
    const std::string error = error_text([&] { run(in.write("x.pdf", "not a PDF at all")); });
    // Only the start of the message is fixed here; the reason that follows it is left open.
    EXPECT_NE(error.find("could not open the PDF: "), std::string::npos) << error;
    EXPECT_TRUE(out.names().empty());
}

} // namespace
} // namespace ruvo
