#include "engines/pdf/ops/stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/ops/stamp_layout.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdfium/pdfium_library.h"
#include "engines/pdf/pdfium/pdfium_session.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::ScopedEnv;
using testing::ScratchDir;

TEST(StampOutputName, SignatureThenWatermarkThenNumbers)
{
    StampSpec spec;
    spec.header = "h";
    EXPECT_EQ(stamp_output_name("r", spec), "r (numbered)");
    spec.watermark = TextWatermark{"w"};
    EXPECT_EQ(stamp_output_name("r", spec), "r (watermarked)");
    spec.page_numbers = PageNumbers{};
    EXPECT_EQ(stamp_output_name("r", spec), "r (numbered)");
    spec.signature = Signature{};
    EXPECT_EQ(stamp_output_name("r", spec), "r (signed)");
}

TEST(StampLayout, MarginAndLineSizeFollowTheShortSide)
{
    struct Case {
        float width, height, margin, size;
    };
    const Case cases[] = {
        {595.28F, 841.89F, 28.0F, 9.9213F}, // A4: 0.06 × s would be 35.7
        {300, 200, 12, 8},                  // small: the size stops at 8
        {841.89F, 1190.55F, 28, 12},        // A3: the size stops at 12
        {1190.55F, 841.89F, 28, 12},        // landscape counts its height
        {612, std::nanf(""), 28, 10.2F},    // no height: the width alone
    };
    for (const Case& c : cases) {
        const auto layout = stamp_layout::line_layout(c.width, c.height);
        EXPECT_NEAR(layout.margin, c.margin, 1e-3) << c.width << " x " << c.height;
        EXPECT_NEAR(layout.size, c.size, 1e-3) << c.width << " x " << c.height;
    }
}

TEST(StampLayout, LinesStandAtTheirEdgePlaces)
{
    // A 40 × 10 line on a 300 × 200 page with margin 12.
    const std::pair<NumberPosition, stamp_layout::Point> cases[] = {
        {NumberPosition::TopLeft, {12, 178}},      {NumberPosition::TopCenter, {130, 178}},
        {NumberPosition::TopRight, {248, 178}},    {NumberPosition::BottomLeft, {12, 12}},
        {NumberPosition::BottomCenter, {130, 12}}, {NumberPosition::BottomRight, {248, 12}},
    };
    for (const auto& [position, expected] : cases) {
        const auto at = stamp_layout::line_origin(position, 300, 200, 12, 40, 10);
        EXPECT_DOUBLE_EQ(at.x, expected.x) << static_cast<int>(position);
        EXPECT_DOUBLE_EQ(at.y, expected.y) << static_cast<int>(position);
    }
}

TEST(StampLayout, WatermarkSizeCountsCharactersAndAlphaRoundsHalfAway)
{
    const std::pair<std::string, float> sizes[] = {
        {"DRAFT", 154.77F},                                                        // 595.28 / 5 × 1.3
        {"OK", 193.47F},                                                           // up to four characters: s × 0.325
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 154.77F}, // five euro signs, 15 bytes
    };
    for (const auto& [text, size] : sizes)
        EXPECT_NEAR(stamp_layout::watermark_size(595.28F, text), size, 0.01) << text;
    const std::pair<float, unsigned> alphas[] = {{0.15F, 38}, {1.0F, 255}, {0.05F, 13}, {0.5F, 128}, {1.5F, 255}};
    for (const auto& [opacity, alpha] : alphas)
        EXPECT_EQ(stamp_layout::watermark_alpha(opacity), alpha) << opacity;
}

TEST(StampLayout, PageNumberTextCountsFromStartAndSkipsTheFirstPage)
{
    struct Case {
        PageNumbers numbers;
        int index, pages;
        std::string text;
    };
    const Case cases[] = {
        {{NumberPosition::BottomCenter, "Page {n} of {total}", 1, true}, 1, 10, "Page 1 of 9"},
        {{NumberPosition::BottomCenter, "Page {n} of {total}", 1, true}, 9, 10, "Page 9 of 9"},
        {{NumberPosition::BottomCenter, "{n}/{total}", 5, false}, 0, 3, "5/7"},
        {{NumberPosition::BottomCenter, "{n}/{total}", 5, false}, 2, 3, "7/7"},
        {{NumberPosition::BottomCenter, "{n} {n} {x} {total", 1, false}, 0, 2, "1 1 {x} {total"},
        {{NumberPosition::BottomCenter, "{n}-{total}", 4294967295U, false}, 1, 2, "4294967296-4294967296"},
        {{NumberPosition::BottomCenter, "{n}-{total}", 3, true}, 0, 1, "2-3"}, // nothing numbered: total is start
    };
    for (const Case& c : cases)
        EXPECT_EQ(stamp_layout::page_number_text(c.numbers, c.index, c.pages), c.text) << c.numbers.format;
}

TEST(StampLayout, TheSignatureStaysOnThePageAndPageZeroIsTheLast)
{
    Signature signature;
    signature.x = 0.9F;
    signature.y = 0.1F;
    signature.width = 0.25F;
    // Pulled left to W × 0.75; 200 × 100 pixels give half the width in height.
    EXPECT_EQ(stamp_layout::signature_place(signature, 400, 800, 200, 100), (pdfium::PageBox{300, 670, 400, 720}));
    // Taller than the room below y: it ends at the bottom edge.
    signature.x = 0.1F;
    signature.y = 0.9F;
    EXPECT_EQ(stamp_layout::signature_place(signature, 400, 800, 100, 400), (pdfium::PageBox{40, 0, 140, 400}));
    // A width of 0 pixels counts as 1.
    EXPECT_EQ(stamp_layout::signature_place(signature, 400, 800, 0, 1).top, 100.0F);
    EXPECT_EQ(stamp_layout::signature_page(signature, 7), 7U);
    signature.page = 3;
    EXPECT_EQ(stamp_layout::signature_page(signature, 7), 3U);
}

// Text without its white space: poppler breaks a diagonal line into pieces.
std::string squeezed(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

struct WordBox {
    double x_min = -1, y_min = -1, x_max = -1, y_max = -1;
};

// Where poppler finds a word on a page (its last place there), measured from the top-left corner.
WordBox word_box(const fs::path& pdf, int page, const std::string& word)
{
    const std::string number = std::to_string(page);
    const std::string html = checked_tool("pdftotext", {"-bbox", "-f", number, "-l", number, pdf.string(), "-"});
    const std::regex pattern(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" + word + "<");
    WordBox box;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        box = {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
    }
    return box;
}

// Pages with no resources and no content.
std::string blank_pdf(int pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] >>");
    return testing::assemble_pdf(objects);
}

// How the pages of a slide deck find their resources.
enum class SharedResources {
    OneObject,      // every page names the same /Resources object, as beamer writes them
    FromTheParent,  // no page has /Resources: all inherit the page tree's
    SharedExtGState // each page has its own /Resources, all naming one /ExtGState object
};

// 4:3 slides whose content uses a graphics state and a font from resources all pages
// share, showing "Slide k" in the top-left corner.
std::string shared_resources_pdf(SharedResources sharing, int pages)
{
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Font << /F1 5 0 R >> /ExtGState 4 0 R /ProcSet [/PDF /Text] >>",
        "<< /G1 << /Type /ExtGState /CA 1 /ca 1 >> >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const std::string content = "/G1 gs BT /F1 10 Tf 10 255 Td (Slide " + std::to_string(i + 1) + ") Tj ET";
        const std::size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        const std::string resources = sharing == SharedResources::OneObject ? " /Resources 3 0 R"
                                      : sharing == SharedResources::FromTheParent
                                          ? ""
                                          : " /Resources << /Font << /F1 5 0 R >> /ExtGState 4 0 R >>";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 364.19 273.14]" + resources + " /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                 (sharing == SharedResources::FromTheParent ? " /Resources 3 0 R" : "") + " >>";
    return testing::assemble_pdf(objects);
}

// What a reader says on standard error while drawing one page; mutool's note that it
// was built without colour management is no fault of the file.
std::string reader_complaints(const std::string& program, std::vector<std::string> args)
{
    const ChildResult result = run_child({"/usr/bin/" + program, std::move(args)}, {});
    std::string complaints = result.exit_code == 0 ? "" : "exit code " + std::to_string(result.exit_code) + "\n";
    for (const std::string& line : result.stderr_tail)
        if (line.find("ICC support is not available") == std::string::npos) complaints += line + "\n";
    return complaints;
}

// The operation end to end with the real PDFium, judged by poppler and qpdf.
class StampPdf : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        testing::use_test_programs();
        input = in.write("a.pdf", testing::text_pdf(3));
    }

    std::vector<fs::path> run(const json& spec, const fs::path& pdf)
    {
        return run_pdf_job({pdf}, out.path(), {{"op", "stamp"}, {"spec", spec}}, {}, {});
    }
    std::vector<fs::path> run(const json& spec) { return run(spec, input); }
    std::string failure(const json& spec, const fs::path& pdf)
    {
        try {
            run(spec, pdf);
        } catch (const EngineError& error) {
            return error.what();
        }
        return "";
    }
    // A folder of fonts holding only "arial.ttf", a copy of an installed TrueType font.
    void use_fonts_folder(bool with_font)
    {
        if (with_font)
            fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", fonts / "arial.ttf");
        fonts_env = std::make_unique<ScopedEnv>("RUVO_FONTS_DIR", fonts.path().string());
    }
    void expect_nothing_left()
    {
        EXPECT_TRUE(out.names().empty());
        const auto names = temp.names();
        EXPECT_TRUE(
            std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("ruvo-work-"); }));
    }

    ScratchDir in;
    ScratchDir out;
    ScratchDir fonts;
    ScratchDir temp;
    ScopedEnv temp_env{"TMPDIR", temp.path().string()};
    std::unique_ptr<ScopedEnv> fonts_env;
    fs::path input;
};

TEST_F(StampPdf, PageNumbersSkipTheFirstPageAndCountTheRest)
{
    const auto written = run({{"pageNumbers", {{"format", "Page {n} of {total}"}, {"skipFirst", true}}},
                              {"header", "Caf\xC3\xA9 minutes"},
                              {"footer", "Internal"}});
    ASSERT_EQ(written, std::vector<fs::path>{out / "a (numbered).pdf"});
    checked_tool("qpdf", {"--check", written[0].string()});
    EXPECT_EQ(testing::page_count(written[0]), 3);
    const std::string first = testing::page_text(written[0], 1);
    EXPECT_EQ(first.find(" of "), std::string::npos) << first;
    EXPECT_NE(first.find("Caf\xC3\xA9 minutes"), std::string::npos) << first;
    EXPECT_NE(first.find("Internal"), std::string::npos) << first;
    EXPECT_NE(first.find("Page 1"), std::string::npos) << "the page's own text stays: " << first;
    EXPECT_NE(testing::page_text(written[0], 2).find("Page 1 of 2"), std::string::npos);
    EXPECT_NE(testing::page_text(written[0], 3).find("Page 2 of 2"), std::string::npos);
    // Letter: margin 28. Header at the top centre, footer at the bottom left, numbers at the bottom centre.
    const WordBox footer = word_box(written[0], 1, "Internal");
    EXPECT_NEAR(footer.x_min, 28, 2);
    EXPECT_NEAR(footer.y_max, 792 - 28, 4);
    const WordBox header_start = word_box(written[0], 1, "Caf\xC3\xA9");
    const WordBox header_end = word_box(written[0], 1, "minutes");
    EXPECT_NEAR((header_start.x_min + header_end.x_max) / 2, 306, 2);
    EXPECT_NEAR(header_start.y_min, 28, 4);
    const WordBox number_start = word_box(written[0], 2, "Page");
    const WordBox number_end = word_box(written[0], 2, "2");
    EXPECT_NEAR((number_start.x_min + number_end.x_max) / 2, 306, 2);
    EXPECT_NEAR(number_end.y_max, 792 - 28, 4);
    // Latin-1 text needs no font from the computer: Helvetica alone.
    const std::string fonts_used = checked_tool("pdffonts", {written[0].string()});
    EXPECT_EQ(fonts_used.find("TrueType"), std::string::npos) << fonts_used;
    EXPECT_NE(fonts_used.find("Helvetica"), std::string::npos) << fonts_used;
}

TEST_F(StampPdf, TextBeyondLatin1UsesTheSystemFontAndNumbersStayHelvetica)
{
    use_fonts_folder(true);
    // Pages without fonts of their own, so that every font pdffonts lists is the stamp's.
    const fs::path blank = in.write("blank.pdf", blank_pdf(2));
    const auto written = run({{"header", "Price 5 \xE2\x82\xAC"},
                              {"watermark", {{"text", "\xCE\xA3\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF"}}},
                              {"pageNumbers", {{"format", "p{n}"}}}},
                             blank);
    ASSERT_EQ(written.size(), 1U);
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string text = testing::page_text(written[0], 2);
    EXPECT_NE(text.find("Price 5 \xE2\x82\xAC"), std::string::npos) << text;
    EXPECT_NE(squeezed(text).find("\xCE\xA3\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF"), std::string::npos) << text;
    EXPECT_NE(text.find("p2"), std::string::npos) << text;
    const auto font_lines = [](const fs::path& pdf) {
        const std::string listed = checked_tool("pdffonts", {pdf.string()});
        std::vector<std::string> lines;
        std::istringstream stream(listed);
        for (std::string line; std::getline(stream, line);)
            if (!line.starts_with("name ") && !line.starts_with("-----")) lines.push_back(line);
        return lines;
    };
    // The system font once for the document, Helvetica for the numbers, nothing else.
    const auto fonts_used = font_lines(written[0]);
    const std::regex system_font("LiberationSans +CID TrueType .*");
    const std::regex helvetica("Helvetica +Type 1 .*");
    EXPECT_EQ(std::count_if(fonts_used.begin(), fonts_used.end(),
                            [&](const std::string& line) { return std::regex_match(line, system_font); }),
              1);
    EXPECT_TRUE(std::all_of(fonts_used.begin(), fonts_used.end(), [&](const std::string& line) {
        return std::regex_match(line, system_font) || std::regex_match(line, helvetica);
    }));
    EXPECT_GT(fonts_used.size(), 1U);
    // Without page numbers nothing is written in Helvetica.
    const auto header_only = font_lines(run({{"header", "5 \xE2\x82\xAC"}}, blank)[0]);
    ASSERT_EQ(header_only.size(), 1U);
    EXPECT_NE(header_only[0].find("LiberationSans"), std::string::npos) << header_only[0];
}

TEST_F(StampPdf, TextBeyondLatin1WithoutASystemFontFailsAndWritesNothing)
{
    use_fonts_folder(false);
    EXPECT_EQ(failure({{"footer", "5 \xE2\x82\xAC"}, {"pageNumbers", json::object()}}, input),
              "Unsupported or damaged file: no font found for this text");
    expect_nothing_left();
    // The page-number format is never what asks for a font.
    EXPECT_EQ(run({{"pageNumbers", {{"format", "\xE2\x82\xAC {n}"}}}}).size(), 1U);
}

TEST_F(StampPdf, TheWatermarkIsDiagonalGreyAndSeeThrough)
{
    const auto written = run({{"watermark", {{"text", "CONFIDENTIAL"}, {"opacity", 0.15}}}});
    ASSERT_EQ(written, std::vector<fs::path>{out / "a (watermarked).pdf"});
    const std::string raw = checked_tool("pdftotext", {"-raw", "-f", "3", "-l", "3", written[0].string(), "-"});
    EXPECT_NE(squeezed(raw).find("CONFIDENTIAL"), std::string::npos) << raw;
    // The content as qpdf uncompresses it: the 45° text matrix and the fill alpha 38/255.
    const fs::path plain = out / "plain.pdf";
    checked_tool("qpdf", {"--qdf", "--object-streams=disable", written[0].string(), plain.string()});
    const std::string body = testing::read_file(plain);
    EXPECT_TRUE(
        std::regex_search(body, std::regex("BT \\.70710677 \\.70710677 -\\.70710677 \\.70710677 [\\d.]+ [\\d.]+ Tm")))
        << "no rotated text";
    EXPECT_TRUE(std::regex_search(body, std::regex("/ca \\.1490"))) << "no fill alpha of 38/255";
}

TEST_F(StampPdf, EveryPageOfASlideDeckWithSharedResourcesGetsItsOwnSeeThroughMark)
{
    // No page's edit may take away the graphics states and fonts another page's marks name
    // in the resources they share; an odd count, so that a page-by-page swap would show.
    constexpr int kPages = 5;
    const std::pair<SharedResources, const char*> decks[] = {{SharedResources::OneObject, "one object"},
                                                             {SharedResources::FromTheParent, "from the parent"},
                                                             {SharedResources::SharedExtGState, "shared ExtGState"}};
    for (const auto& [sharing, label] : decks) {
        SCOPED_TRACE(label);
        const fs::path deck = in.write("deck.pdf", shared_resources_pdf(sharing, kPages));
        const auto written =
            run({{"watermark", {{"text", "DRAFT"}, {"opacity", 0.3}}}, {"pageNumbers", {{"format", "{n}"}}}}, deck);
        ASSERT_EQ(written.size(), 1U);
        checked_tool("qpdf", {"--check", written[0].string()});
        for (int page = 1; page <= kPages; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const std::string number = std::to_string(page);
            const fs::path render = out / ("page" + number);
            EXPECT_EQ(reader_complaints("pdftoppm", {"-r", "36", "-gray", "-singlefile", "-f", number, "-l", number,
                                                     written[0].string(), render.string()}),
                      "");
            EXPECT_EQ(reader_complaints("mutool",
                                        {"draw", "-q", "-o", "/dev/null", "-F", "pgm", written[0].string(), number}),
                      "");
            // The mark (grey 120 at 30%) lightens nothing darker than 214 into the middle
            // of the slide; drawn opaque it would be 120.
            const double darkest = testing::darkest_in(render.string() + ".pgm", "100x50+41+43");
            EXPECT_GT(darkest, 200.0 / 255) << "the mark is drawn opaque";
            EXPECT_LT(darkest, 230.0 / 255) << "no mark";
            EXPECT_NE(testing::page_text(written[0], page).find("Slide " + number), std::string::npos);
        }
        fs::remove(written[0]);
    }
}

// The grey levels of a binary PGM picture ("P5", 8 bits), as pdftoppm -gray writes it.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::string pixels;
    unsigned char at(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
};

GreyPicture read_pgm(const fs::path& path)
{
    std::istringstream file(testing::read_file(path));
    std::string magic;
    int most = 0;
    GreyPicture picture;
    file >> magic >> picture.width >> picture.height >> most;
    file.get();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    file.read(picture.pixels.data(), static_cast<std::streamsize>(picture.pixels.size()));
    EXPECT_EQ(magic, "P5");
    return picture;
}

// Every page of the PDF drawn in grey at 72 dpi into `folder`, in page order; what
// pdftoppm said on standard error goes to `complaints`.
std::vector<GreyPicture> draw_pages(const fs::path& pdf, const fs::path& folder, std::string& complaints)
{
    fs::create_directories(folder);
    complaints = reader_complaints("pdftoppm", {"-r", "72", "-gray", pdf.string(), (folder / "page").string()});
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<GreyPicture> pages;
    for (const fs::path& file : files)
        pages.push_back(read_pgm(file));
    return pages;
}

// How much darker the stamped page is than the input at most, in grey levels, inside
// the middle half of the page, where the watermark crosses and nothing else is added.
int darkening_in_the_middle(const GreyPicture& before, const GreyPicture& after)
{
    int most = 0;
    for (int y = before.height / 4; y < before.height * 3 / 4; ++y)
        for (int x = before.width / 4; x < before.width * 3 / 4; ++x)
            most = std::max(most, int(before.at(x, y)) - int(after.at(x, y)));
    return most;
}

// A beamer deck of 33 slides (from a Debian package) whose pages have their own
// /Resources, all naming one shared, empty /ExtGState object.
TEST_F(StampPdf, EverySlideOfADeckSharingOneGraphicsStateGetsTheSameFaintWatermark)
{
    const fs::path deck = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "beamer-shared-extgstate.pdf";
    const fs::path picture = testing::magick(
        {"-size", "60x20", "xc:none", "-fill", "blue", "-draw", "rectangle 5,5 55,15", (in / "sign.png").string()});
    const auto written = run({{"watermark", {{"text", "ENTWURF vertraulich"}, {"opacity", 0.15}}},
                              {"pageNumbers", {{"format", "{n}"}}},
                              {"signature", {{"image", picture.string()}, {"x", 0.85}, {"y", 0.02}, {"width", 0.1}}}},
                             deck);
    ASSERT_EQ(written.size(), 1U);
    checked_tool("qpdf", {"--check", written[0].string()});

    std::string complaints;
    const std::vector<GreyPicture> before = draw_pages(deck, in / "before", complaints);
    const std::vector<GreyPicture> after = draw_pages(written[0], out / "after", complaints);
    EXPECT_EQ(complaints, "");
    ASSERT_EQ(before.size(), 33U);
    ASSERT_EQ(after.size(), before.size());
    // Grey 120 at 15% darkens white by 20 levels; drawn opaque it would by 135.
    const int first = darkening_in_the_middle(before[0], after[0]);
    EXPECT_GT(first, 8) << "no mark on page 1";
    EXPECT_LT(first, 30) << "the mark on page 1 is drawn opaque";
    for (std::size_t page = 0; page < after.size(); ++page) {
        const int darkening = darkening_in_the_middle(before[page], after[page]);
        EXPECT_LE(darkening, first + 4) << "page " << page + 1 << " is marked darker than page 1";
        EXPECT_GT(darkening, 8) << "no mark on page " << page + 1;
        EXPECT_NE(testing::page_text(written[0], int(page) + 1).find(std::to_string(page + 1)), std::string::npos);
    }
}

TEST_F(StampPdf, TheSignatureGoesOnTheLastPageWithItsTransparency)
{
    const fs::path picture = testing::magick(
        {"-size", "120x40", "xc:none", "-fill", "blue", "-draw", "rectangle 10,10 110,30", (in / "sign.png").string()});
    const auto written = run({{"signature", {{"image", picture.string()}, {"x", 0.6}, {"y", 0.8}}}});
    ASSERT_EQ(written, std::vector<fs::path>{out / "a (signed).pdf"});
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string images = checked_tool("pdfimages", {"-list", written[0].string()});
    // Header, rule, the picture and its soft mask, both on page 3.
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +3 +0 image +120 +40 .*\n +3 +1 smask +120 +40 "))) << images;
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 4) << images;
}

TEST_F(StampPdf, MarksStandUprightWhereTheReaderSeesThemOnRotatedPages)
{
    // Letter pages turned by 0, 90, 180 and 270 degrees: pages 2 and 4 show 792 × 612.
    const fs::path turned = in / "turned.pdf";
    checked_tool("qpdf", {in.write("four.pdf", testing::text_pdf(4)).string(), "--rotate=+90:2", "--rotate=+180:3",
                          "--rotate=+270:4", turned.string()});
    ASSERT_EQ(testing::page_rotations(turned), (std::vector<int>{0, 90, 180, 270}));
    // Blue on its left half, red on its right, so that a turned picture shows.
    const fs::path picture = testing::magick(
        {"-size", "100x40", "xc:blue", "-fill", "red", "-draw", "rectangle 50,0 99,39", (in / "sign.png").string()});
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::string number = std::to_string(page);
        const double width = page % 2 == 0 ? 792 : 612;
        const double height = page % 2 == 0 ? 612 : 792;
        const auto written =
            run({{"pageNumbers", {{"format", "N{n}"}}},
                 {"header", "Head line"},
                 {"signature", {{"image", picture.string()}, {"page", page}, {"x", 0.05}, {"y", 0.05}}}},
                turned);
        ASSERT_EQ(written.size(), 1U);
        // Margin 28; the words read left to right, so each is wider than it is high.
        const WordBox numbers = word_box(written[0], page, "N" + number);
        EXPECT_NEAR((numbers.x_min + numbers.x_max) / 2, width / 2, 3);
        EXPECT_NEAR(numbers.y_max, height - 28, 4);
        EXPECT_GT(numbers.x_max - numbers.x_min, numbers.y_max - numbers.y_min);
        const WordBox head = word_box(written[0], page, "Head");
        const WordBox line = word_box(written[0], page, "line");
        EXPECT_NEAR((head.x_min + line.x_max) / 2, width / 2, 3);
        EXPECT_NEAR(head.y_min, 28, 4);
        EXPECT_LT(head.x_max, line.x_min);
        // The picture, 20% of the width wide, 5% from the left and top edges, upright.
        const fs::path render = out / ("page" + number);
        checked_tool("pdftoppm",
                     {"-r", "72", "-singlefile", "-f", number, "-l", number, written[0].string(), render.string()});
        const auto colour_at = [&](double x, double y) {
            return testing::identify(render.string() + ".ppm", "%[pixel:p{" + std::to_string(std::lround(x)) + "," +
                                                                   std::to_string(std::lround(y)) + "}]");
        };
        const double left = width * 0.05, top = height * 0.05, wide = width * 0.2, high = wide * 0.4;
        EXPECT_EQ(colour_at(left + wide * 0.25, top + high * 0.5), "srgb(0,0,255)");
        EXPECT_EQ(colour_at(left + wide * 0.75, top + high * 0.5), "srgb(255,0,0)");
        fs::remove(written[0]);
    }
}

TEST_F(StampPdf, SignatureFailuresWriteNothing)
{
    const fs::path seven = in.write("seven.pdf", testing::text_pdf(7));
    const fs::path picture = testing::magick({"-size", "20x10", "xc:red", (in / "sign.png").string()});
    const fs::path garbage = in.write("garbage.png", "not a picture at all");
    const std::pair<json, std::string> cases[] = {
        {{{"image", picture.string()}, {"page", 8}, {"x", 0.1}, {"y", 0.1}},
         "Invalid options: this PDF has only 7 pages"},
        {{{"image", garbage.string()}, {"x", 0.1}, {"y", 0.1}}, "Unsupported or damaged file: signature image: "},
        {{{"image", (in / "gone.png").string()}, {"x", 0.1}, {"y", 0.1}}, "File not found: "},
    };
    for (const auto& [signature, message] : cases) {
        const std::string got = failure({{"signature", signature}, {"header", "h"}}, seven);
        EXPECT_TRUE(got.starts_with(message)) << got;
    }
    expect_nothing_left();
    EXPECT_EQ(run({{"signature", {{"image", picture.string()}, {"page", 7}, {"x", 0.1}, {"y", 0.1}}}}, seven).size(),
              1U);
}

pdfium::PdfiumApi* loaded_api()
{
    const pdfium::PdfiumSession session;
    return pdfium::process_pdfium().loaded_api();
}

TEST_F(StampPdf, ASaveThatFailsHalfWayLeavesNoPartFile)
{
    pdfium::PdfiumApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    const auto original = api->FPDF_SaveAsCopy;
    api->FPDF_SaveAsCopy = [](pdfium::FPDF_DOCUMENT, pdfium::FPDF_FILEWRITE* sink, pdfium::FPDF_DWORD) {
        sink->WriteBlock(sink, "%PDF-1.7\n", 9);
        return 0;
    };
    const std::string got = failure({{"header", "h"}}, input);
    api->FPDF_SaveAsCopy = original;
    EXPECT_EQ(got, "PDF edit failed: the document could not be saved");
    expect_nothing_left();
}

// A PDF that PDFium reads but qpdf cannot (here a qpdf that always fails) is not
// stamped without its shared resources checked: the failure says so and writes nothing.
TEST_F(StampPdf, APdfQpdfCannotReadFailsAndWritesNothing)
{
    ScratchDir bin;
    fs::create_directory_symlink(fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "pdfium", bin / "pdfium");
    testing::write_script(bin / "qpdf", "echo 'qpdf: object 3 0 is damaged beyond repair' >&2\nexit 2");
    const ScopedEnv bin_env("RUVO_BIN_DIR", bin.path().string());
    EXPECT_EQ(failure({{"header", "h"}}, input),
              "PDF edit failed: qpdf failed: qpdf: object 3 0 is damaged beyond repair");
    expect_nothing_left();
    // A file that is no PDF is still named so by PDFium.
    EXPECT_EQ(failure({{"header", "h"}}, in.write("notes.pdf", "plain notes\n")),
              "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
}

TEST_F(StampPdf, AFileThatIsNoPdfIsNamedSo)
{
    const fs::path notes = in.write("notes.pdf", "plain notes\n");
    EXPECT_EQ(failure({{"header", "h"}}, notes),
              "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
