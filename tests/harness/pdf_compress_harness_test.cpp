// compress with a resolution end to end through ruvo-harness: pictures made by
// ImageMagick, placed on pages by Typst, the outputs judged by poppler and qpdf.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "support/live_harness.h"
#include "support/pdf_harness_test.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::LiveHarness;
using testing::names_in;
using testing::ScopedEnv;

class PdfCompressHarness : public testing::PdfHarnessTest
{
  protected:
    // A page showing the picture two inches wide, laid out by Typst.
    fs::path two_inch_pdf(const fs::path& picture)
    {
        const fs::path source = in / (picture.stem().string() + ".typ");
        std::ofstream(source) << "#set page(width: 3in, height: 3in, margin: 0.5in)\n#image(\""
                              << picture.filename().string() << "\", width: 2in)\n";
        const fs::path pdf = in / (picture.stem().string() + ".pdf");
        const ChildResult typst = run_child({programs / "typst", {"compile", source.string(), pdf.string()}}, {});
        EXPECT_EQ(typst.exit_code, 0) << "typst failed";
        return pdf;
    }
};

TEST_F(PdfCompressHarness, PicturesShrinkToTheResolutionAndKeepTheirSoftMask)
{
    const fs::path photo = two_inch_pdf(
        testing::magick({"-size", "3000x2000", "gradient:orange-navy", "-swirl", "200", (in / "photo.png").string()}));
    const fs::path logo = two_inch_pdf(testing::magick({"-size", "1200x600", "xc:none", "-fill", "red", "-draw",
                                                        "circle 600,300 600,20", (in / "logo.png").string()}));
    // Typst shows each picture 144 pt wide: 3000 px over 2 in is 1500 per inch.
    const std::string before = checked_tool("pdfimages", {"-list", photo.string()});
    ASSERT_TRUE(std::regex_search(before, std::regex(" image +3000 +2000 .* 1500 +1500 "))) << before;
    ASSERT_TRUE(
        std::regex_search(checked_tool("pdfimages", {"-list", logo.string()}), std::regex(" smask +1200 +600 ")));

    LiveHarness harness(home.path());
    const json options{{"op", "compress"}, {"level", "medium"}, {"dpi", 150}};
    const auto jobs = harness.enqueue("pdf", {photo, logo}, options, out);
    ASSERT_EQ(jobs.size(), 2U);
    for (const std::string& id : jobs) {
        const json status = harness.final_status(id);
        ASSERT_EQ(status["state"], "done") << status.dump();
    }
    const fs::path small_photo = out / "photo (compressed).pdf";
    const fs::path small_logo = out / "logo (compressed).pdf";
    for (const fs::path& pdf : {small_photo, small_logo})
        checked_tool("qpdf", {"--check", pdf.string()});
    const std::string photo_images = checked_tool("pdfimages", {"-list", small_photo.string()});
    EXPECT_TRUE(std::regex_search(photo_images, std::regex(" image +300 +200 .* 150 +150 "))) << photo_images;
    EXPECT_LT(fs::file_size(small_photo), fs::file_size(photo));
    const std::string logo_images = checked_tool("pdfimages", {"-list", small_logo.string()});
    EXPECT_TRUE(std::regex_search(logo_images, std::regex(" image +300 +150 "))) << logo_images;
    EXPECT_TRUE(std::regex_search(logo_images, std::regex(" smask +300 +150 "))) << logo_images;
    // The circle's corners stay see-through: poppler draws the page white there, red inside.
    checked_tool("pdftoppm", {"-r", "50", "-png", small_logo.string(), (out / "seen").string()});
    const fs::path seen = out / "seen-1.png";
    // The JPEG that qpdf writes moves a colour by a step or two.
    const auto looks = [&](int x, int y, double r, double g, double b) {
        const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        return testing::identify(seen, "%[fx:abs(" + at + ".r-" + std::to_string(r) + ")+abs(" + at + ".g-" +
                                           std::to_string(g) + ")+abs(" + at + ".b-" + std::to_string(b) + ")<0.06]") ==
               "1";
    };
    EXPECT_TRUE(looks(27, 27, 1, 1, 1)); // white page through the transparent corner
    EXPECT_TRUE(looks(75, 50, 1, 0, 0)); // red circle
    fs::remove(seen);
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"logo (compressed).pdf", "photo (compressed).pdf"}));
    EXPECT_TRUE(names_in(tmp).empty());
}

} // namespace
} // namespace ruvo
