/*
 * Renders the pages of generated PDFs to PNG or JPEG files and checks the names, sizes, pixels and
 * progress that result. The fixture keeps input and output in separate scratch folders, so
 * whatever is listed in the output folder was put there by the rendering or placed by the test
 * beforehand. Several tests make the job end early, by a cancel or a bad page, and then check
 * which files remain. The last one swaps an entry of the loaded PDFium function table to count how
 * often form fields are drawn.
 */
#include "engines/pdf/render/to_images.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_library.h"
#include "engines/pdf/pdfium/pdfium_session.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "picture/decode.h"
#include "support/error_text.h"
#include "support/pdf_writer.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::FixturePage;
using testing::read_file;
using testing::ScratchDir;

class PagesToImages : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    std::vector<fs::path> run(const fs::path& input, ToImagesOptions options)
    {
        // The empty stop token can never ask for a stop, so the cancel test calls the renderer
        // directly with its own.
        return render_pages_to_images(input, out, options, [this](double p) { progress.push_back(p); }, {});
    }

    ScratchDir dir;
    ScratchDir out_dir;
    // Must stay below out_dir, whose path it binds to when the fixture is built.
    const fs::path& out = out_dir.path();
    std::vector<double> progress;
};

TEST(PageImageName, PadsThePageNumberToTheDigitsOfTheCountAtLeastTwo)
{
    // Page 7 of 1200 takes four digits as the count does, giving p0007, while page 1 of 1 still
    // gets two. Equal lengths make the names sort in page order.
    const std::tuple<int, int, std::string> cases[] = {
        {1, 9, "r p01"},      {9, 9, "r p09"},      {10, 10, "r p10"}, {1, 150, "r p001"},
        {150, 150, "r p150"}, {7, 1200, "r p0007"}, {1, 1, "r p01"},
    };
    for (const auto& [page, count, name] : cases)
        EXPECT_EQ(page_image_name("r", page, count), name);
}

TEST_F(PagesToImages, WritesOneOpaquePngPerPageAtTheResolution)
{
    const fs::path input = dir.write("x.pdf", testing::make_pdf(testing::letter_pages(12)));
    const auto paths = run(input, {PageImageFormat::png, 150});
    // The checks below index twelve paths, so a wrong count has to end the test here.
    ASSERT_EQ(paths.size(), 12u);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(paths[n - 1], out / ((n < 10 ? "x p0" : "x p") + std::to_string(n) + ".png"));
    }
    for (const fs::path& path : {paths.front(), paths.back()}) {
        const auto picture = testing::decode_png(read_file(path));
        // A Letter page is 612 × 792 points at 72 to the inch: 612 × 150 / 72 = 1275 and 792 × 150
        // / 72 = 1650.
        EXPECT_EQ(picture.width, 1275u);
        EXPECT_EQ(picture.height, 1650u);
        EXPECT_EQ(picture.color_type, 6); // RGBA, although drawn on white
        bool opaque = true;
        int dark = 0;
        // Each pixel is four bytes with alpha last; red alone is enough to tell dark text from the
        // white page.
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
            opaque = opaque && picture.pixels[i + 3] == 255;
            dark += picture.pixels[i] < 128;
        }
        EXPECT_TRUE(opaque);
        EXPECT_GT(dark, 500); // the page's text is drawn
    }
    ASSERT_EQ(progress.size(), 12u);
    // Progress is reported once per page, so the third of twelve reports is 3 / 12.
    EXPECT_DOUBLE_EQ(progress[2], 0.25);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(out_dir.names().size(), 12u);
}

TEST_F(PagesToImages, WritesJpegsAndNeverReplacesAFile)
{
    const fs::path input = dir.write("Scan 3.pdf", testing::make_pdf({{595.28f, 841.89f, "A4"}, {612, 792, ""}}));
    // Takes the name page 1 would get, which makes the renderer choose the one with "(1)".
    const fs::path taken = out_dir.write("Scan 3 p01.jpg", "mine");
    const auto paths = run(input, {PageImageFormat::jpg, 72});
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], out / "Scan 3 p01 (1).jpg");
    EXPECT_EQ(paths[1], out / "Scan 3 p02.jpg");
    EXPECT_EQ(read_file(taken), "mine");
    const auto a4 = testing::decode_jpeg(read_file(paths[0]));
    // At 72 dots per inch a point is a pixel, and the A4 size of 595.28 × 841.89 is rounded to the
    // nearest whole pixel.
    EXPECT_EQ(a4.width, 595u);
    EXPECT_EQ(a4.height, 842u);
    EXPECT_FALSE(a4.subsampled);
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
}

// A document of no pages, or whose catalogue names no page tree, fails in words and
// writes nothing, rather than say done with no picture.
TEST_F(PagesToImages, ADocumentWithoutPagesFailsInWordsAndWritesNothing)
{
    for (const auto& [name, bytes] :
         {std::pair{"none.pdf", testing::make_pdf({})},
          std::pair{"treeless.pdf", testing::assemble_pdf({"<< /Type /Catalog >>"}, "%PDF-1.4\n")}}) {
        SCOPED_TRACE(name);
        const fs::path input = dir.write(name, bytes);
        EXPECT_EQ(testing::error_text([&] { run(input, {PageImageFormat::png, 150}); }), "the PDF has no pages");
        EXPECT_TRUE(progress.empty());
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// The pictures finished before a cancel stay, although the job ends cancelled; no
// temporary file does, and a file that was there before under a page's name is
// left as it was.
TEST_F(PagesToImages, CancellingKeepsTheFinishedPagesAndLeavesOtherFilesAlone)
{
    const fs::path input = dir.write("x.pdf", testing::make_pdf(testing::letter_pages(10)));
    const fs::path taken = out_dir.write("x p02.png", "mine");
    std::stop_source stop;
    const auto cancel_after_three = [&](double p) {
        progress.push_back(p);
        // The stop is asked for from within the third report, when page 3 is already finished; no
        // fourth page may follow.
        if (progress.size() == 3) stop.request_stop();
    };
    try {
        render_pages_to_images(input, out, {PageImageFormat::png, 36}, cancel_after_three, stop.get_token());
        FAIL() << "not cancelled";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    EXPECT_EQ(progress.size(), 3U);
    // Three rendered pages and the file that was there before. Page 2 found its name taken and
    // went to "x p02 (1).png".
    EXPECT_EQ(out_dir.names(), (std::vector<std::string>{"x p01.png", "x p02 (1).png", "x p02.png", "x p03.png"}));
    EXPECT_EQ(read_file(taken), "mine");
}

TEST_F(PagesToImages, RefusesAPageTooLargeForMemoryAndWritesNothing)
{
    // 14400 points at 600 dots per inch come to 14400 × 600 / 72 = 120000 pixels a side. The
    // refusal has to come before any file is made.
    const fs::path input = dir.write("huge.pdf", testing::make_pdf({{14400, 14400, "big"}}));
    EXPECT_EQ(testing::error_text([&] {
                  run(input, {PageImageFormat::png, 600});
              }),
              "page 1 is too large to render at this size (120000 × 120000 pixels)");
    EXPECT_TRUE(out_dir.names().empty());
}

TEST_F(PagesToImages, FailsOnAPageThatCannotBeLoadedAfterWritingTheOnesBefore)
{
    const fs::path input =
        dir.write("holes.pdf", testing::make_pdf(testing::letter_pages(2), {.missing_pages_after = 0}));
    EXPECT_EQ(testing::error_text([&] {
                  run(input, {PageImageFormat::png, 36});
              }),
              "Unsupported or damaged file: could not read page 2 of the PDF");
    // Page 1 was complete before page 2 failed, so its picture is kept.
    EXPECT_EQ(out_dir.names(), std::vector<std::string>{"holes p01.png"});
}

// Counts FPDF_FFLDraw calls through a shim around the bound entry point.
std::atomic<int> form_draws{0};
// Holds the real function so that the shim can pass each call on. It must be set before the shim
// is put in the table.
decltype(pdfium::PdfiumApi::FPDF_FFLDraw) original_ffl_draw = nullptr;
void counting_ffl_draw(pdfium::FPDF_FORMHANDLE form, pdfium::FPDF_BITMAP bitmap, pdfium::FPDF_PAGE page, int x, int y,
                       int w, int h, int rotate, int flags)
{
    ++form_draws;
    original_ffl_draw(form, bitmap, page, x, y, w, h, rotate, flags);
}

TEST_F(PagesToImages, DrawsFormFieldsOnlyForDocumentsWithAForm)
{
    {
        // The session is held while the table is changed, and the block ends it before the
        // rendering starts. The count relies on the renderer calling through this same table.
        const pdfium::PdfiumSession session;
        pdfium::PdfiumApi* api = pdfium::process_pdfium().loaded_api();
        original_ffl_draw = api->FPDF_FFLDraw;
        api->FPDF_FFLDraw = counting_ffl_draw;
    }
    const fs::path plain = dir.write("plain.pdf", testing::make_pdf(testing::letter_pages(3)));
    run(plain, {PageImageFormat::png, 36});
    EXPECT_EQ(form_draws, 0);
    const fs::path form = dir.write("form.pdf", testing::make_pdf(testing::letter_pages(3), {.form = true}));
    const auto paths = run(form, {PageImageFormat::png, 72});
    // One call for each of the three pages. The counter is not reset in between, so this also
    // rests on the plain document having left it at zero.
    EXPECT_EQ(form_draws, 3);
    // The field's value is drawn inside its box (72-300 by 162-192 from the top left).
    const auto picture = testing::decode_png(read_file(paths.at(0)));
    // At 72 dots per inch the box's points are pixel positions, so they index the picture
    // directly: row times width plus column, times four bytes a pixel.
    int dark = 0;
    for (std::uint32_t y = 162; y < 192; ++y) {
        for (std::uint32_t x = 72; x < 300; ++x)
            dark += picture.pixels[(y * picture.width + x) * 4] < 128;
    }
    EXPECT_GT(dark, 30);
}

} // namespace
} // namespace ruvo
