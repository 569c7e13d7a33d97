/*
 * Renders small generated PDFs into page thumbnails and checks the JPEG data URLs that come back,
 * one per page and in page order. Most checks decode a URL to pixels first, so they judge the
 * picture itself rather than its encoded bytes. The remaining tests cover the limit on pages and
 * the words of the errors for paths and files that are refused.
 */
#include "engines/pdf/render/thumbnails.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "picture/decode.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::FixturePage;
using testing::ScratchDir;

constexpr std::string_view jpeg_url_prefix = "data:image/jpeg;base64,";

testing::Decoded decode_url(const std::string& url)
{
    // "/9j/" is how Base64 spells FF D8 FF, the first bytes of a JPEG.
    EXPECT_TRUE(url.starts_with(std::string(jpeg_url_prefix) + "/9j/")) << url.substr(0, 40);
    return testing::decode_jpeg(base64_decode(url.substr(jpeg_url_prefix.size())).value());
}

using testing::error_text;

class PdfThumbnails : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }
    ScratchDir dir;
};

TEST_F(PdfThumbnails, KeepEachPagesProportionsAtTheClampedWidth)
{
    const fs::path path = dir.write(
        "mixed.pdf", testing::make_pdf({{612, 792, "Letter"}, {595.28f, 841.89f, "A4"}, {842, 595, "Landscape"}}));
    struct Case {
        std::uint32_t width;
        std::uint32_t heights[3];
        std::uint32_t effective;
    };
    // Widths are held between 40 and 400, and the height follows the page, rounded to nearest.
    // Letter at 140 gives 140 × 792 / 612 = 181.2, so 181; a wish for 10 is drawn at 40, where
    // 51.8 becomes 52.
    const Case cases[] = {{140, {181, 198, 99}, 140}, {10, {52, 57, 28}, 40}, {1000, {518, 566, 283}, 400}};
    for (const Case& c : cases) {
        const auto urls = pdf_thumbnails(path, c.width);
        // Stops the test here on a wrong count, because the loop below indexes three URLs.
        ASSERT_EQ(urls.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto picture = decode_url(urls[i]);
            EXPECT_EQ(picture.width, c.effective) << "width " << c.width << " page " << i + 1;
            EXPECT_EQ(picture.height, c.heights[i]) << "width " << c.width << " page " << i + 1;
            EXPECT_FALSE(picture.subsampled);
            EXPECT_EQ(picture.density_unit, 0);
        }
    }
}

TEST_F(PdfThumbnails, DrawTextOnWhite)
{
    const fs::path path = dir.write("text.pdf", testing::make_pdf({{612, 792, "MMMMMMMMMMMM"}}));
    const auto picture = decode_url(pdf_thumbnails(path, 400).at(0));
    // The corner the page leaves empty is white, the line of text is dark.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GE(picture.pixels.at(channel), 250);
    int dark = 0;
    // Three bytes make a pixel, so this steps from one red value to the next.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
        dark += picture.pixels[i] < 128;
    EXPECT_GT(dark, 100);
}

TEST_F(PdfThumbnails, AcceptUpToFiveHundredPagesAndNoPages)
{
    // One page past the limit; the 500 pages below are the most that pass.
    const fs::path many = dir.write("many.pdf", testing::make_pdf(std::vector<FixturePage>(501)));
    EXPECT_EQ(error_text([&] { pdf_thumbnails(many, 140); }),
              "Unsupported or damaged file: this PDF has 501 pages; the page editor handles up to 500");
    const fs::path limit = dir.write("limit.pdf", testing::make_pdf(std::vector<FixturePage>(500)));
    EXPECT_EQ(pdf_thumbnails(limit, 10).size(), 500u);
    const fs::path none = dir.write("none.pdf", testing::make_pdf({}));
    EXPECT_TRUE(pdf_thumbnails(none, 140).empty());
}

TEST_F(PdfThumbnails, CheckThePathBeforeOpeningIt)
{
    fs::create_directory(dir / "folder");
    EXPECT_EQ(error_text([&] { pdf_thumbnails(dir / "folder", 140); }), "Not a file: " + (dir / "folder").string());
    EXPECT_EQ(error_text([&] { pdf_thumbnails(dir / "gone.pdf", 140); }),
              "File not found: " + (dir / "gone.pdf").string());
    const fs::path plain = dir.write("plain.pdf", testing::make_pdf(testing::letter_pages(1)));
    // The first password is the one needed to open the file, so opening it without one must fail.
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.string(), (dir / "locked.pdf").string()});
    EXPECT_EQ(error_text([&] { pdf_thumbnails(dir / "locked.pdf", 140); }),
              "Unsupported or damaged file: this PDF is password-protected; unlock it first");
}

} // namespace
} // namespace ruvo
