/*
 * Checks the arithmetic that picks a picture's new pixel size, and then the whole rewriting of a
 * PDF's pictures at a given JPEG quality and, optionally, resolution. The helpers build small PDFs
 * in memory as numbered object lists and store them in a scratch directory. The code under test
 * turns such an input into an output, or reports that nothing was worth writing. The result is
 * then judged from outside, by asking qpdf, pdfimages and ImageMagick what it holds. Two fixtures
 * share that path: the base one mostly tests sizes, the derived one mostly encodings.
 */
#include "engines/pdf/compress/downscale_images.h"
#include "engines/pdf/compress/shrink_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo::pdfium
{
namespace
{

namespace fs = std::filesystem;
using testing::checked_tool;
using testing::ScratchDir;

TEST(DownscaledSize, FollowsTheTargetWidthAtTheResolution)
{
    // `shown` is the width on the page in points, 72 to the inch. An empty `expected` means that
    // the picture keeps its pixels.
    struct Case {
        float shown;
        PixelSize pixels;
        std::uint32_t dpi;
        std::optional<PixelSize> expected;
    };
    // The target width is points × dpi / 72, so 144 pt at 150 dpi gives 300. A picture shrinks
    // only when it has more than 1.2 times that many pixels across, which is why 360 stays and 361
    // does not. The height follows the picture's own ratio: 240 × 300 / 361 = 199.44. A width of
    // zero or less yields no size at all.
    const Case cases[] = {
        {144, {360, 240}, 150, std::nullopt}, // 300 × 1.2 is not less than 360
        {144, {361, 240}, 150, {{300, 199}}}, // 199.44 rounds down
        {144, {3000, 2000}, 150, {{300, 200}}}, {432, {1200, 800}, 150, {{900, 600}}},
        {72, {100, 100}, 150, std::nullopt},    // already smaller than the target
        {144, {2000, 3000}, 150, {{300, 450}}}, // its own aspect, whatever its shape on the page
        {0.1F, {2, 9}, 72, {{1, 5}}},           // target 1 at least; 4.5 rounds away from zero
        {0.1F, {1, 1}, 72, std::nullopt},       {0.01F, {4000, 1}, 50, {{1, 1}}}, // height 0.00025 is kept at 1
        {0, {3000, 2000}, 150, std::nullopt},   {-144, {3000, 2000}, 150, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(downscaled_size(c.shown, c.pixels, c.dpi), c.expected)
            << c.shown << " pt, " << c.pixels.width << " x " << c.pixels.height << " px at " << c.dpi;
    }
}

TEST(TargetWidth, RoundsHalvesAwayFromZero)
{
    // 36, 108 and 180 points at 1 dpi are exactly 0.5, 1.5 and 2.5 pixels.
    EXPECT_EQ(target_width(36, 1), 1U);
    EXPECT_EQ(target_width(108, 1), 2U);
    // This is the case that tells the rounding modes apart: rounding halves to even would give 2
    // here, while 1.5 becomes 2 either way.
    EXPECT_EQ(target_width(180, 1), 3U);
    EXPECT_EQ(target_width(143.9F, 150), 300U); // 299.79
    // The product is far beyond 32 bits, and converting such a float directly to an integer is
    // undefined in C++. The result has to stop at the largest 32-bit value.
    EXPECT_EQ(target_width(1e30F, 300), 4294967295U);
}

// One page per entry, each showing one 40 × 20 picture through the matrix given.
enum class Kind { Rgb, Grey, SoftMasked, Stencil, InForm };

// The matrix goes verbatim in front of the `cm` operator. An image fills the unit square, so (a,
// b) is where its width edge points on the page and (c, d) its height edge.
struct Shown {
    Kind kind;
    std::string matrix; // "a b c d e f"
};

// Left half red, right half blue (grey: black and white); the soft mask hides the right
// half and the top quarter. `shade` darkens the red a little, so that pictures of
// different pages hold different data.
std::string picture_stream(Kind kind, const std::string& extra, int shade = 0)
{
    std::string pixels;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool left = x < 20;
            if (kind == Kind::Grey) {
                pixels += static_cast<char>(left ? 0 : 255);
            } else if (kind == Kind::Stencil) {
                // One bit per pixel, so one byte is added for every eighth x: five bytes a row,
                // 100 in all. The bytes at x = 0, 8 and 16 count as left, so in a stencil the
                // change falls at x = 24, not at 20.
                if (x % 8 == 0) pixels += static_cast<char>(left ? 0x00 : 0xFF);
            } else {
                // The length 3 must be given for the blue pixel: its first byte is zero, and a
                // string made from the bare literal would end there and be empty.
                pixels += left ? std::string{static_cast<char>(255 - shade), 0, 0} : std::string("\x00\x00\xFF", 3);
            }
        }
    }
    std::string dict = "<< /Type /XObject /Subtype /Image /Width 40 /Height 20 ";
    if (kind == Kind::Grey)
        dict += "/ColorSpace /DeviceGray /BitsPerComponent 8 ";
    else if (kind == Kind::Stencil)
        dict += "/ImageMask true /BitsPerComponent 1 ";
    else
        dict += "/ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    // /Length counts the samples only; the line break before `endstream` is not part of the data.
    // RGB gives 40 × 20 × 3 = 2400 bytes, grey 800.
    return dict + extra + "/Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream";
}

std::string alpha_stream()
{
    std::string alpha;
    // One grey byte per pixel, top row first: 255 shows the picture, 0 hides it. Rows 0 to 4 of
    // the 20 are the hidden top quarter, which makes a vertical flip noticeable.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            alpha += static_cast<char>(x < 20 && y >= 5 ? 255 : 0);
    return "<< /Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8 "
           "/Length " +
           std::to_string(alpha.size()) + " >>\nstream\n" + alpha + "\nendstream";
}

std::string stream(const std::string& dict, const std::string& content)
{
    // `dict` is joined directly to /Length. That works without a space between them, since a slash
    // starts a new name in PDF syntax.
    return "<< " + dict + "/Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

std::string pictures_pdf(const std::vector<Shown>& pages)
{
    // The object at index i gets the number i + 1, so the catalog is 1 and the page tree 2. The
    // tree's slot stays empty until the page numbers are known; adding it later instead would
    // shift every reference.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    // Names the object that the next push_back will add. It has to be called before that
    // push_back, with no other object added in between.
    const auto next = [&objects] { return std::to_string(objects.size() + 1) + " 0 R"; };
    std::string kids;
    for (const Shown& shown : pages) {
        const std::string draw = "q " + shown.matrix + " cm /Im0 Do Q";
        std::string image_extra;
        if (shown.kind == Kind::SoftMasked) {
            image_extra = "/SMask " + next() + " ";
            objects.push_back(alpha_stream());
        }
        const std::string image = next();
        // The list's length serves as the shade, and it grows with every page, so no two red
        // pictures hold the same bytes. On a first page without a mask it is 2, giving a red of
        // 253. Grey and stencil pictures ignore it.
        objects.push_back(picture_stream(shown.kind, image_extra, static_cast<int>(objects.size())));
        std::string resources = "/XObject << /Im0 " + image + " >>";
        // A stencil has no colours of its own and is painted in the current fill colour, set to
        // blue here. Other pictures are unaffected by it.
        std::string content = "0 0 1 rg " + draw;
        if (shown.kind == Kind::InForm) {
            // The picture inside a form inside a form, the outer one drawn at half size.
            const std::string inner = next();
            objects.push_back(
                stream("/Type /XObject /Subtype /Form /BBox [0 0 600 600] /Resources << " + resources + " >> ", draw));
            const std::string outer = next();
            objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 600 600] /Resources << /XObject << "
                                     "/Fm1 " +
                                         inner + " >> >> ",
                                     "/Fm1 Do"));
            // The page now names only the outer form, so the picture can be reached only by going
            // through both forms. Drawn 40 pt wide inside them, it is 20 pt wide on the page.
            resources = "/XObject << /Fm0 " + outer + " >>";
            content = "q 0.5 0 0 0.5 0 0 cm /Fm0 Do Q";
        }
        const std::string contents = next();
        objects.push_back(stream("", content));
        // The page's own number is taken here, after its contents were added and right before the
        // page itself is.
        kids += next() + " ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources +
                          " >> /Contents " + contents + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return testing::assemble_pdf(objects);
}

// One row of pdfimages' list, cut down to the fields the tests compare. Equality covers all of
// them, so a wrong page or colour fails as much as a wrong size.
struct Listed {
    int page = 0;
    std::string type;
    int width = 0;
    int height = 0;
    std::string color;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// GoogleTest uses this operator when a comparison fails; without it the message would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << "page " << l.page << " " << l.type << " " << l.width << "x" << l.height << " " << l.color;
}

// pdfimages' list of the pictures the pages show.
std::vector<Listed> listed_pictures(const fs::path& pdf)
{
    std::istringstream lines(checked_tool("pdfimages", {"-list", pdf.string()}));
    std::string line;
    // The list starts with a line of headings and a line of dashes; both are skipped before rows
    // are read.
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<Listed> pictures;
    int num = 0;
    // The loop ends when no further row can be read, so a PDF without pictures gives an empty
    // vector. `num` is read only to get past its column, and the rest of each row is dropped by
    // the getline in the body.
    for (Listed l; lines >> l.page >> num >> l.type >> l.width >> l.height >> l.color;) {
        pictures.push_back(l);
        std::getline(lines, line);
    }
    return pictures;
}

class DownscalePdfImages : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    // Builds the PDF, rewrites it at quality 65 and the given dpi, and has qpdf check the
    // structure of the output. Callers can't tell from the path alone whether anything was
    // written, but the picture sizes they compare reveal it.
    fs::path downscale(const std::vector<Shown>& pages, std::uint32_t dpi)
    {
        const fs::path input = dir.write("in.pdf", pictures_pdf(pages));
        const fs::path output = dir / "small.pdf";
        // Nothing written means nothing changed: the input stands for the result.
        if (!shrink_pdf_pictures(input, output, {65, dpi})) return input;
        checked_tool("qpdf", {"--check", output.string()});
        return output;
    }

    // The red, green and blue of one pixel of the page's first picture, as ImageMagick reads them.
    std::array<int, 3> pixel(const fs::path& pdf, int page, int x, int y)
    {
        const std::string number = std::to_string(page);
        // With -f and -l naming the same page, only that page's pictures are extracted. The
        // numbering starts at 000 in every run, so p-000.png is the page's first picture,
        // whichever page it is, and replaces the one from the previous call.
        checked_tool("pdfimages", {"-png", "-f", number, "-l", number, pdf.string(), (dir / "p").string()});
        const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        std::istringstream values(checked_tool(
            "convert",
            {(dir / "p-000.png").string(), "-format",
             "%[fx:round(255*" + at + ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" + at + ".b)]", "info:"}));
        std::array<int, 3> rgb{};
        values >> rgb[0] >> rgb[1] >> rgb[2];
        return rgb;
    }

    // GoogleTest makes a new fixture object for each test, so each test has its own ScratchDir and
    // the fixed file names can't clash between tests.
    ScratchDir dir;
};

TEST_F(DownscalePdfImages, OversizedPicturesShrinkByTheirHorizontalExtent)
{
    // At 72 dpi a picture needs one pixel per point across the page.
    const fs::path small = downscale(
        {
            {Kind::Rgb, "20 0 0 10 10 10"},   // 40 px over 20 pt
            {Kind::Rgb, "0 40 -30 0 100 10"}, // turned a quarter: 30 pt across, though 40 pt long
            {Kind::Rgb, "20 0 0 60 10 10"},   // stretched: keeps its own 2:1 pixels
            {Kind::Grey, "20 0 0 10 10 10"},
            {Kind::Rgb, "36 0 0 18 10 10"}, // 40 px is not more than 1.2 × 36: kept
        },
        72);
    // Page 2 shows which extent counts: its width edge (0, 40) runs upwards and its height edge
    // (-30, 0) sideways, so it covers 30 pt across. 30 × 1.2 = 36 is less than 40, hence 30 pixels
    // and a height of 20 × 30 / 40 = 15.
    const std::vector<Listed> expected{
        {1, "image", 20, 10, "rgb"},  {2, "image", 30, 15, "rgb"}, {3, "image", 20, 10, "rgb"},
        {4, "image", 20, 10, "gray"}, {5, "image", 40, 20, "rgb"},
    };
    EXPECT_EQ(listed_pictures(small), expected);
    // Colours stay where they were (no channel swapped), as near as JPEG keeps them:
    // red left, blue right.
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        // Each channel may be off by 40. Red and blue swapped would be off by about 255, so the
        // tolerance does not hide that mistake.
        for (int i = 0; i < 3; ++i) {
            if (std::abs(got[i] - want[i]) > 40) return false;
        }
        return true;
    };
    // In the 20-pixel picture the colours meet at x = 10. Columns 2 and 17 lie well away from it,
    // where neither scaling nor JPEG blurs one side into the other.
    EXPECT_TRUE(near(pixel(small, 1, 2, 5), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(small, 1, 17, 5), {0, 0, 255}));
    EXPECT_TRUE(near(pixel(small, 4, 17, 5), {255, 255, 255}));
}

TEST_F(DownscalePdfImages, ASoftMaskShrinksWithItsPicture)
{
    const fs::path small = downscale({{Kind::SoftMasked, "20 0 0 10 10 10"}}, 72);
    // The mask is listed as a row of its own, right after its picture, and must have been reduced
    // to the same 20 × 10.
    const std::vector<Listed> expected{{1, "image", 20, 10, "rgb"}, {1, "smask", 20, 10, "gray"}};
    EXPECT_EQ(listed_pictures(small), expected);
    // pdfimages writes the mask beside the picture as p-001.
    checked_tool("pdfimages", {"-png", small.string(), (dir / "p").string()});
    // Reads one pixel of the mask as 0 to 255. After halving, the hidden rows end at y = 2.5 and
    // the hidden half begins at x = 10, so the points probed below keep clear of both edges.
    const auto alpha = [&](int x, int y) {
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        return std::stoi(checked_tool(
            "convert", {(dir / "p-001.png").string(), "-format", "%[fx:round(255*p{" + at + "}.intensity)]", "info:"}));
    };
    // Lanczos rings a little next to an edge, so hidden is "nearly 0".
    EXPECT_EQ(alpha(2, 8), 255); // shown
    EXPECT_LE(alpha(17, 8), 8);  // the hidden right half
    EXPECT_LE(alpha(2, 0), 8);   // the hidden top rows: not turned upside down
}

TEST_F(DownscalePdfImages, PicturesInsideFormsShrinkByTheirSizeOnThePageStencilsStay)
{
    // Inside the half-size form the picture is 20 pt across on the page.
    const fs::path small = downscale({{Kind::Stencil, "20 0 0 10 10 10"}, {Kind::InForm, "40 0 0 20 10 10"}}, 72);
    // The stencil has the same 40 pixels over 20 pt as the picture in the form. By size alone it
    // would shrink too, so only its kind keeps it at 40 × 20.
    const std::vector<Listed> expected{{1, "stencil", 40, 20, "-"}, {2, "image", 20, 10, "rgb"}};
    EXPECT_EQ(listed_pictures(small), expected);
}

// Pictures whose stored data is equally long: a stencil beside them stays as it is, and
// pictures that read such data differently each keep their own kind.
TEST_F(DownscalePdfImages, PicturesOfEquallyLongDataAreToldApart)
{
    // 2400 bytes each: 160 × 120 one-bit stencil, 40 × 20 RGB, 60 × 40 grey; each shown
    // 10 pt wide, so every picture but the stencil shrinks to 10 pixels across at 72 dpi.
    struct Stored {
        std::string dict;
        int width = 0;
        int height = 0;
    };
    // The equal lengths come from 160 × 120 / 8, 40 × 20 × 3 and 60 × 40. Data length therefore
    // can't serve to match a picture with its stored object.
    const Stored stencil{"/ImageMask true /BitsPerComponent 1", 160, 120};
    const Stored rgb{"/ColorSpace /DeviceRGB /BitsPerComponent 8", 40, 20};
    const Stored grey{"/ColorSpace /DeviceGray /BitsPerComponent 8", 60, 40};
    // The grey picture's height checks the rounding as well: 40 × 10 / 60 = 6.67 becomes 7.
    const struct {
        const char* name;
        std::vector<Stored> pages;
        std::vector<Listed> expected;
    } cases[] = {
        {"a stencil and a picture", {stencil, rgb}, {{1, "stencil", 160, 120, "-"}, {2, "image", 10, 5, "rgb"}}},
        {"a stencil and pictures read differently",
         {stencil, rgb, grey},
         {{1, "stencil", 160, 120, "-"}, {2, "image", 10, 5, "rgb"}, {3, "image", 10, 7, "gray"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
        std::string kids;
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            const Stored& picture = c.pages[i];
            // Each page adds three objects in a fixed order: the picture at `first`, the contents
            // at `first + 1` and the page at `first + 2`. The references below rely on that order.
            const std::size_t first = objects.size() + 1;
            std::string data(2400, '\0');
            // The factor 37 is odd, so the bytes run through all 256 values before they repeat.
            // The page index shifts them by 11 per page, so the pictures have equal lengths but
            // different data.
            for (std::size_t at = 0; at < data.size(); ++at)
                data[at] = static_cast<char>((at * 37 + i * 11) % 256);
            objects.push_back(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) +
                                         " /Height " + std::to_string(picture.height) + " " + picture.dict + " ",
                                     data));
            objects.push_back(stream("", "q 10 0 0 5 10 10 cm /Im0 Do Q"));
            kids += std::to_string(first + 2) + " 0 R ";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 " +
                              std::to_string(first) + " 0 R >> >> /Contents " + std::to_string(first + 1) + " 0 R >>");
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(c.pages.size()) + " >>";
        const fs::path input = dir.write("alike.pdf", testing::assemble_pdf(objects));
        const fs::path output = dir / "alike.out.pdf";
        // Both cases use the same file names. Removing the earlier output ensures that what is
        // listed below comes from this case.
        fs::remove(output);
        ASSERT_TRUE(shrink_pdf_pictures(input, output, {65, 72}));
        checked_tool("qpdf", {"--check", output.string()});
        EXPECT_EQ(listed_pictures(output), c.expected);
    }
}

// One page showing one picture 320 × 240 pt, its stream as given (`extra` adds to its
// dictionary, `more` are objects from 6 on).
std::string one_picture_pdf(const std::string& color_space, const std::string& filter, const std::string& data,
                            const std::string& extra = "", const std::vector<std::string>& more = {})
{
    // The page is object 3, the picture 4 and the contents 5, so the first entry of `more` is
    // object 6. With 320 pixels over 320 pt the picture already sits at 72 dpi, so at that
    // resolution it is not oversized and only its encoding can change.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 340 260] /Resources << /XObject << /Im0 4 0 R >> >> "
        "/Contents 5 0 R >>",
        stream("/Type /XObject /Subtype /Image /Width 320 /Height 240 /ColorSpace " + color_space +
                   " /BitsPerComponent 8 " + filter + " " + extra,
               data),
        stream("", "q 320 0 0 240 10 10 cm /Im0 Do Q"),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return testing::assemble_pdf(objects);
}

// Three pages that all name one 320 × 240 picture, shown 100, 144 and 72 pt wide.
std::string shared_picture_pdf(const std::string& rgb)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
                                     stream("/Type /XObject /Subtype /Image /Width 320 /Height 240 /ColorSpace "
                                            "/DeviceRGB /BitsPerComponent 8 ",
                                            rgb)};
    for (const char* width : {"100 0 0 75", "144 0 0 108", "72 0 0 54"}) {
        // The page about to be added gets the number size + 1 and its contents size + 2. Starting
        // from three objects this gives pages 4, 6 and 8, as the /Kids array above states.
        const std::string contents = std::to_string(objects.size() + 2) + " 0 R";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 3 0 "
                          "R >> >> /Contents " +
                          contents + " >>");
        objects.push_back(stream("", std::string("q ") + width + " 10 10 cm /Im0 Do Q"));
    }
    return testing::assemble_pdf(objects);
}

// The decoded content of each page, in page order.
std::vector<std::string> page_contents(const fs::path& pdf)
{
    const auto pages =
        nlohmann::json::parse(checked_tool("qpdf", {"--json=2", "--json-key=pages", pdf.string()}))["pages"];
    std::vector<std::string> contents;
    for (const auto& page : pages) {
        // Each entry is a reference such as "5 0 R", and qpdf wants just the number before the
        // first space. Only a page's first content stream is read, which is enough for the pages
        // built here. Comparing decoded bytes keeps the result independent of renumbering or
        // recompression.
        const std::string object = page["contents"].at(0).get<std::string>();
        contents.push_back(checked_tool(
            "qpdf", {"--show-object=" + object.substr(0, object.find(' ')), "--filtered-stream-data", pdf.string()}));
    }
    return contents;
}

// One column of pdfimages' list (0 is the page), one entry per picture.
std::vector<std::string> pdfimages_column(const fs::path& pdf, int column)
{
    std::istringstream lines(checked_tool("pdfimages", {"-list", pdf.string()}));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<std::string> found;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        // Fields are separated by spaces, so reading column + 1 of them leaves the wanted one in
        // `field`.
        for (int i = 0; i <= column; ++i)
            fields >> field;
        found.push_back(field);
    }
    return found;
}

std::vector<std::string> encodings(const fs::path& pdf)
{
    // Column 8 is the encoding: "jpeg" for JPEG data, "image" for samples without a special image
    // encoding.
    return pdfimages_column(pdf, 8);
}

// Adds photo-like pictures to the base fixture, because flat colours would say little about JPEG
// quality. Its `shrink` passes no resolution, so the pixel counts stay and only the encoding is at
// stake.
class ShrinkPictureQuality : public DownscalePdfImages
{
  protected:
    // An ImageMagick plasma picture, 320 × 240, in the form `target` names ("rgb:", "gray:",
    // or a JPEG file name with its quality).
    std::string photo(const std::string& target, const std::vector<std::string>& options = {})
    {
        const fs::path file = dir / ("photo-" + std::to_string(made++));
        // The fixed seed yields the same plasma picture on every call, so two photos differ only
        // in their format and options. The seed and size must come before `plasma:`, since
        // ImageMagick applies them when it creates the picture.
        std::vector<std::string> args{"-seed", "7",   "-size",  "320x240", "plasma:fractal",
                                      "-blur", "0x1", "-depth", "8"};
        args.insert(args.end(), options.begin(), options.end());
        // The prefix picks the format. "rgb:" and "gray:" write bare samples without a header,
        // 230400 and 76800 bytes here, which can go into a PDF stream as they are.
        args.push_back(target + file.string());
        checked_tool("convert", args);
        return testing::read_file(file);
    }

    fs::path shrink(const std::string& name, const std::string& pdf, int quality)
    {
        const fs::path input = dir.write(name + ".pdf", pdf);
        const fs::path output = dir / (name + "-" + std::to_string(quality) + ".out.pdf");
        // ASSERT_TRUE can't be used in a function that returns a value, so a false result is
        // recorded as a failure and the function carries on.
        EXPECT_TRUE(shrink_pdf_pictures(input, output, {quality, std::nullopt}));
        checked_tool("qpdf", {"--check", output.string()});
        return output;
    }

    int made = 0;
};

TEST_F(ShrinkPictureQuality, LosslessPicturesBecomeJpegsThatShrinkWithTheQuality)
{
    const std::string rgb = one_picture_pdf("/DeviceRGB", "", photo("rgb:"));
    const std::string grey = one_picture_pdf("/DeviceGray", "", photo("gray:"));
    // Starts as the input's size and then holds the previous output's, so the loop demands a
    // strict order: input > quality 80 > 65 > 45.
    std::uintmax_t larger = fs::file_size(dir.write("in.pdf", rgb));
    for (const int quality : {80, 65, 45}) {
        SCOPED_TRACE(quality);
        const fs::path out = shrink("rgb", rgb, quality);
        EXPECT_EQ(encodings(out), std::vector<std::string>{"jpeg"});
        EXPECT_LT(fs::file_size(out), larger);
        larger = fs::file_size(out);
    }
    const fs::path grey_out = shrink("grey", grey, 65);
    EXPECT_EQ(encodings(grey_out), std::vector<std::string>{"jpeg"});
    EXPECT_EQ(listed_pictures(grey_out), (std::vector<Listed>{{1, "image", 320, 240, "gray"}}));
}

TEST_F(ShrinkPictureQuality, APictureIsWrittenAgainHoweverItsStreamIsStored)
{
    const std::string rgb = photo("rgb:");
    // A lone carriage return after "stream" is not told by the file alone; qpdf reads it.
    std::string carriage_return = one_picture_pdf("/DeviceRGB", "", rgb);
    const std::string keyword = ">>\nstream\n";
    // The first match is the picture's stream, as objects 1 to 3 have none. Both texts are equally
    // long, so no later byte moves and offsets into the file stay valid.
    carriage_return.replace(carriage_return.find(keyword), keyword.size(), ">>\nstream\r");
    // In the first case the escaped bracket keeps the string open, so the `>>` and `stream` that
    // follow it are still text. A plain search for the keyword would start the data inside the
    // dictionary.
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"brackets and the keyword in its dictionary's strings",
         one_picture_pdf("/DeviceRGB", "", rgb, "/Note (a >> stream\n\\) >>\nstream\n) /Id <3e3e> ")},
        {"a lone carriage return after its keyword", carriage_return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = shrink("stored", c.pdf, 65);
        EXPECT_EQ(encodings(out), std::vector<std::string>{"jpeg"});
        EXPECT_EQ(listed_pictures(out), (std::vector<Listed>{{1, "image", 320, 240, "rgb"}}));
    }
}

TEST_F(ShrinkPictureQuality, AJpegIsWrittenAgainOnlyWhenThatMakesItSmaller)
{
    const std::string fine = photo("jpg:", {"-quality", "95"});
    const std::string coarse = photo("jpg:", {"-quality", "20"});
    const fs::path from_fine = shrink("fine", one_picture_pdf("/DeviceRGB", "/Filter /DCTDecode", fine), 65);
    // With -j pdfimages writes the stored JPEG out as it is, so the file's size is that of the
    // picture's data without the PDF around it.
    checked_tool("pdfimages", {"-j", from_fine.string(), (dir / "fine").string()});
    EXPECT_LT(testing::read_file(dir / "fine-000.jpg").size(), fine.size() * 3 / 4);
    // At quality 80 the coarse JPEG would only grow: nothing changes, nothing is written.
    const fs::path coarse_pdf = dir.write("coarse.pdf", one_picture_pdf("/DeviceRGB", "/Filter /DCTDecode", coarse));
    EXPECT_FALSE(shrink_pdf_pictures(coarse_pdf, dir / "coarse.out.pdf", {80, std::nullopt}));
    EXPECT_FALSE(fs::exists(dir / "coarse.out.pdf"));
}

TEST_F(ShrinkPictureQuality, ASharedPictureIsWrittenOnceForTheWidestPageAndEveryPageNamesIt)
{
    const fs::path input = dir.write("shared.pdf", shared_picture_pdf(photo("rgb:")));
    const fs::path output = dir / "shared.out.pdf";
    ASSERT_TRUE(shrink_pdf_pictures(input, output, {65, 72}));
    checked_tool("qpdf", {"--check", output.string()});
    // 144 pt at 72 dpi: 144 pixels across, on every page, from one stored picture.
    const std::vector<Listed> expected{
        {1, "image", 144, 108, "rgb"}, {2, "image", 144, 108, "rgb"}, {3, "image", 144, 108, "rgb"}};
    EXPECT_EQ(listed_pictures(output), expected);
    EXPECT_EQ(encodings(output), (std::vector<std::string>{"jpeg", "jpeg", "jpeg"}));
    // Column 10 is the object number. Equal numbers on all three rows prove that the pages share
    // one stored picture rather than three equal copies.
    const std::vector<std::string> numbers = pdfimages_column(output, 10);
    // Stops the test if rows are missing, because the lines below index into the vector.
    ASSERT_EQ(numbers.size(), 3U);
    EXPECT_EQ(numbers[1], numbers[0]);
    EXPECT_EQ(numbers[2], numbers[0]);
    // The pages' own content is kept as it was.
    EXPECT_EQ(page_contents(output), page_contents(input));
}

TEST_F(ShrinkPictureQuality, ASoftMaskedPictureBecomesAJpegKeepingItsMask)
{
    std::string alpha;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            alpha += static_cast<char>(x < 160 ? 255 : 0);
    const std::string mask = stream(
        "/Type /XObject /Subtype /Image /Width 320 /Height 240 /ColorSpace /DeviceGray /BitsPerComponent 8 ", alpha);
    const fs::path output =
        shrink("masked", one_picture_pdf("/DeviceRGB", "", photo("rgb:"), "/SMask 6 0 R", {mask}), 65);
    EXPECT_EQ(listed_pictures(output),
              (std::vector<Listed>{{1, "image", 320, 240, "rgb"}, {1, "smask", 320, 240, "gray"}}));
    // The picture turns into a JPEG while its mask does not, so the mask's values are not exposed
    // to JPEG loss.
    EXPECT_EQ(encodings(output), (std::vector<std::string>{"jpeg", "image"}));
}

TEST_F(ShrinkPictureQuality, AColourKeyMaskedPictureKeepsItsExactColours)
{
    const fs::path input =
        dir.write("keyed.pdf", one_picture_pdf("/DeviceRGB", "", photo("rgb:"), "/Mask [0 40 0 40 0 40]"));
    // The /Mask ranges hide pixels whose three samples all lie between 0 and 40. JPEG loss could
    // push samples across that limit and change which pixels show, so the picture is left alone
    // even at quality 45.
    EXPECT_FALSE(shrink_pdf_pictures(input, dir / "keyed.out.pdf", {45, 72}));
    EXPECT_FALSE(fs::exists(dir / "keyed.out.pdf"));
}

// A stop while the pictures are written ends the work before the next one, handing back none.
TEST_F(DownscalePdfImages, AStopAmongThePicturesEndsTheWork)
{
    const fs::path input = dir.write("in.pdf", pictures_pdf({{Kind::Rgb, "20 0 0 10 10 10"}}));
    const fs::path folder = dir / "pictures";
    fs::create_directory(folder);
    std::stop_source stop;
    PictureHooks hooks;
    // The stop is requested from inside the hook, so the token is still clear when the work
    // begins. Reaching ADD_FAILURE would mean that the hook never ran or that its request was
    // ignored.
    hooks.stored = [&stop](const std::string&, std::size_t) {
        stop.request_stop();
        return std::optional<StoredPicture>(StoredPicture{});
    };
    try {
        write_pictures_again(input, {65, 72}, hooks, folder, stop.get_token());
        ADD_FAILURE() << "not stopped";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    // Cancelling must also leave no picture file behind in the folder.
    EXPECT_TRUE(testing::names_in(folder).empty());
}

TEST_F(DownscalePdfImages, APdfWithoutPicturesIsNotWrittenAgain)
{
    const fs::path input = dir.write("text.pdf", testing::text_pdf(2));
    EXPECT_FALSE(shrink_pdf_pictures(input, dir / "small.pdf", {65, 150}));
    EXPECT_FALSE(fs::exists(dir / "small.pdf"));
}

TEST_F(DownscalePdfImages, FailuresNameWhatFailed)
{
    const fs::path notes = dir.write("notes.pdf", "plain notes\n");
    const fs::path pdf = dir.write("in.pdf", pictures_pdf({{Kind::Rgb, "20 0 0 10 10 10"}}));
    struct Case {
        fs::path input;
        fs::path output;
        std::string prefix;
    };
    // The last case needs a picture that really shrinks, 40 pixels over 20 pt. Otherwise the call
    // would return false before trying to write into the folder that does not exist.
    const Case cases[] = {
        {notes, dir / "a.pdf", "Unsupported or damaged file: could not open the PDF: "},
        {dir / "missing.pdf", dir / "b.pdf", "Unsupported or damaged file: could not open the PDF: "},
        {pdf, dir / "no such folder" / "small.pdf", "qpdf failed: "},
    };
    for (const Case& c : cases) {
        try {
            shrink_pdf_pictures(c.input, c.output, {65, 72});
            ADD_FAILURE() << "downscaled " << c.input;
        } catch (const EngineError& error) {
            // Calling rfind with position 0 looks only at the start of the message, so this tests
            // for a prefix. What follows it is left open.
            EXPECT_EQ(std::string(error.what()).rfind(c.prefix, 0), 0U) << error.what();
        }
        EXPECT_FALSE(fs::exists(c.output));
    }
}

} // namespace
} // namespace ruvo::pdfium
