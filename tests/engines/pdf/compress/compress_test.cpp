// compress: pictures written again (and shrunk to a resolution when one is set) in a
// work folder and put in place by qpdf; never a file larger than the input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <zlib.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "runtime/fan_out.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;

// One flat 600 × 300 picture shown 144 pt (2 in) wide.
std::string picture_pdf()
{
    return testing::picture_page_pdf("216 144", 600, 300, std::string(std::size_t{600} * 300 * 3, '\x80'),
                                     "q 144 0 0 72 36 36 cm /Im0 Do Q");
}

// A page of text beside a 640 × 480 photo.
std::string photo_page_pdf(const std::string& rgb)
{
    return testing::picture_page_pdf("360 450", 640, 480, rgb,
                                     "q 288 0 0 216 36 200 cm /Im0 Do Q BT /F1 14 Tf 36 120 Td "
                                     "(Seven quiet harbours hold bright lanterns) Tj ET");
}

std::string photo_rgb(const testing::ScratchDir& dir)
{
    const fs::path file = dir / "photo.rgb";
    checked_tool("convert", {"-seed", "11", "-size", "640x480", "plasma:fractal", "-blur", "0x1.5", "-depth", "8",
                             "rgb:" + file.string()});
    return testing::read_file(file);
}

// The page drawn by poppler at 100 dpi, as the samples of a binary PPM.
std::string drawn_page(const fs::path& pdf, const fs::path& prefix)
{
    checked_tool("pdftoppm", {"-r", "100", "-singlefile", pdf.string(), prefix.string()});
    const std::string ppm = testing::read_file(prefix.string() + ".ppm");
    // Header: "P6", width, height, maximum, each followed by one white-space byte.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field)
        at = ppm.find_first_of(" \n\t\r", at) + 1;
    return ppm.substr(at);
}

double psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        squared += d * d;
    }
    const double mse = squared / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

class CompressPdf : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    std::vector<fs::path> run(const fs::path& pdf, std::optional<std::uint32_t> dpi, const char* level = "medium")
    {
        json options = {{"op", "compress"}, {"level", level}};
        if (dpi) options["dpi"] = *dpi;
        return run_pdf_job({pdf}, out.path(), options, [this](double p) { progress.push_back(p); }, {});
    }

    std::vector<double> progress;
};

TEST_F(CompressPdf, ShrinksPicturesThenCompressesAndLeavesNoWorkFolder)
{
    const fs::path input = in.write("photo.pdf", picture_pdf());
    const auto written = run(input, 150);
    ASSERT_EQ(written, std::vector<fs::path>{out / "photo (compressed).pdf"});
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string images = checked_tool("pdfimages", {"-list", written[0].string()});
    EXPECT_NE(images.find(" image     300   150 "), std::string::npos) << images;
    EXPECT_EQ(progress.front(), 0.6);
    EXPECT_TRUE(temp.names().empty());
    EXPECT_LT(fs::file_size(written[0]), fs::file_size(input));
}

// qpdf's object and cross-reference streams cost more than they save on a PDF this
// small: the result would grow, so the input's own bytes are kept.
TEST_F(CompressPdf, NeverHandsBackAFileBiggerThanTheInput)
{
    const std::string tiny = testing::assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    });
    const fs::path input = in.write("tiny.pdf", tiny);
    for (const char* level : {"high", "medium", "low"}) {
        SCOPED_TRACE(level);
        const auto written = run(input, std::nullopt, level);
        ASSERT_EQ(written.size(), 1U);
        EXPECT_EQ(testing::read_file(written[0]), tiny);
        checked_tool("qpdf", {"--check", written[0].string()});
    }
}

TEST_F(CompressPdf, LevelsShrinkPicturesInOrderKeepingTextAndLook)
{
    const fs::path input = in.write("photo.pdf", photo_page_pdf(photo_rgb(in)));
    const std::string before_text = checked_tool("pdftotext", {input.string(), "-"});
    const std::string before_page = drawn_page(input, in / "before");
    std::uintmax_t larger = fs::file_size(input);
    for (const char* level : {"high", "medium", "low"}) {
        SCOPED_TRACE(level);
        const auto written = run(input, std::nullopt, level);
        ASSERT_EQ(written.size(), 1U);
        checked_tool("qpdf", {"--check", written[0].string()});
        EXPECT_LT(fs::file_size(written[0]), larger);
        larger = fs::file_size(written[0]);
        EXPECT_EQ(words(checked_tool("pdftotext", {written[0].string(), "-"})), words(before_text));
        if (std::string(level) == "medium") {
            EXPECT_GE(psnr(drawn_page(written[0], out / "after"), before_page), 30.0);
        }
        fs::remove(written[0]);
    }
}

std::string deflated(const std::string& data, int level)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              level);
    out.resize(size);
    return out;
}

// Streams a writer stored at a fast Flate level come out as zlib's level 9 stores them,
// at every level, their content unchanged.
// A page of text whose content stream is deflated at level 1, drawing a picture stored
// without a filter: a compression writes the picture again and deflates the content again.
struct LooseTextPdf {
    std::string drawn; // the content, inflated
    std::string pdf;
};

LooseTextPdf loose_text_pdf()
{
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "BT /F1 9 Tf 36 " + std::to_string(40 + line * 2) + " Td (Lantern " + std::to_string(line) +
                " keeps the harbour bright) Tj ET\n";
    const std::string drawn = "q 144 0 0 72 36 36 cm /Im0 Do Q\n" + text;
    const std::string pixels(std::size_t{600} * 300 * 3, '\x80');
    const std::string content = deflated(drawn, 1);
    return {drawn,
            testing::assemble_pdf({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 216 700] /Resources << /XObject << /Im0 4 0 R >> /Font "
                "<< /F1 6 0 R >> >> /Contents 5 0 R >>",
                "<< /Type /XObject /Subtype /Image /Width 600 /Height 300 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Length " +
                    std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
                "<< /Length " + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" + content +
                    "\nendstream",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            })};
}

TEST_F(CompressPdf, LooselyDeflatedStreamsComeOutAtLevelNine)
{
    const LooseTextPdf loose = loose_text_pdf();
    const std::string& drawn = loose.drawn;
    const fs::path input = in.write("loose.pdf", loose.pdf);
    const std::string before_text = checked_tool("pdftotext", {input.string(), "-"});
    for (const char* level : {"high", "medium", "low"}) {
        SCOPED_TRACE(level);
        const auto written = run(input, std::nullopt, level);
        ASSERT_EQ(written.size(), 1U);
        checked_tool("qpdf", {"--check", written[0].string()});
        const json pages = json::parse(checked_tool("qpdf", {"--json=2", "--json-key=pages", written[0].string()}));
        const std::string contents = pages.at("pages").at(0).at("contents").at(0);
        const std::string object = contents.substr(0, contents.find(' '));
        EXPECT_EQ(checked_tool("qpdf", {"--show-object=" + object, "--raw-stream-data", written[0].string()}),
                  deflated(drawn, 9));
        EXPECT_EQ(words(checked_tool("pdftotext", {written[0].string(), "-"})), words(before_text));
        fs::remove(written[0]);
    }
}

// However few processors the job is handed, down to one (where the picture's encoding and
// the deflating run only while the thread reading the pictures waits for them), the
// compression ends and writes the same file, but for its identifier.
TEST_F(CompressPdf, EveryShareOfTheProcessorsWritesTheSameFile)
{
    const fs::path input = in.write("loose.pdf", loose_text_pdf().pdf);
    std::vector<std::string> made;
    for (const unsigned share : {1U, 2U, 4U}) {
        SCOPED_TRACE("a share of " + std::to_string(share));
        const ThreadShareHere here(share);
        const auto written = run(input, 72);
        ASSERT_EQ(written.size(), 1U);
        // The file's identifier is new each time it is written.
        made.push_back(std::regex_replace(testing::read_file(written[0]),
                                          std::regex("/ID ?\\[<[0-9a-f]+> ?<[0-9a-f]+>\\]"), "/ID"));
        fs::remove(written[0]);
    }
    EXPECT_EQ(made[1], made[0]);
    EXPECT_EQ(made[2], made[0]);
    EXPECT_TRUE(temp.names().empty());
}

// A 1600 × 1200 picture of four shades in blocks, one pixel in eight off its shade, as
// one-byte indices 0 to 3.
std::vector<int> noisy_blocks()
{
    std::vector<int> shades;
    std::uint32_t noise = 99;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            noise = noise * 1664525U + 1013904223U;
            const int shade = (x / 200 + y / 200) % 4;
            shades.push_back((noise >> 24) % 8 == 0 ? (shade + 1) % 4 : shade);
        }
    }
    return shades;
}

// The indices packed `bits` to a sample, rows starting on a byte; with `up`, each row
// led by PNG's Up predictor and its bytes less those above.
std::string packed(const std::vector<int>& values, int per_pixel, int bits, bool up = false)
{
    const std::size_t row = (std::size_t{1600} * static_cast<std::size_t>(per_pixel * bits) + 7) / 8;
    std::string rows;
    std::string above(row, '\0');
    for (std::size_t y = 0; y < 1200; ++y) {
        std::string line(row, '\0');
        for (std::size_t x = 0; x < std::size_t{1600} * static_cast<std::size_t>(per_pixel); ++x) {
            const int value = values[y * 1600 * static_cast<std::size_t>(per_pixel) + x];
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            line[bit / 8] = static_cast<char>(line[bit / 8] | (value << (8 - bits - static_cast<int>(bit % 8))));
        }
        if (up) {
            rows.push_back('\2');
            for (std::size_t i = 0; i < row; ++i)
                rows.push_back(static_cast<char>(line[i] - above[i]));
            above = line;
        } else {
            rows += line;
        }
    }
    return rows;
}

// Pictures stored in each of the simple ways (Flate data, grey, RGB or a palette, one to
// eight bits, predicted rows) are written again looking as they did.
TEST_F(CompressPdf, PicturesOfEverySimpleKindKeepTheirLook)
{
    const std::vector<int> shades = noisy_blocks();
    std::vector<int> greys, colours, bits;
    for (const int shade : shades) {
        greys.push_back(shade * 85);
        bits.push_back(shade % 2);
        for (const int c : {shade * 80, 255 - shade * 60, (shade * 150) % 256})
            colours.push_back(c);
    }
    struct Case {
        const char* name;
        std::string dict;              // after /Width, /Height and /Filter
        std::string data;              // before Flate
        std::vector<std::string> more; // objects from 6 on
    };
    const Case cases[] = {
        {"grey", "/ColorSpace /DeviceGray /BitsPerComponent 8", packed(greys, 1, 8), {}},
        {"grey, one bit", "/ColorSpace /DeviceGray /BitsPerComponent 1", packed(bits, 1, 1), {}},
        {"RGB, predicted rows",
         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /DecodeParms << /Predictor 12 /Colors 3 /Columns 1600 >>",
         packed(colours, 3, 8, true),
         {}},
        {"palette of colours named by reference, two bits",
         "/ColorSpace 6 0 R /BitsPerComponent 2",
         packed(shades, 1, 2),
         {"[/Indexed /DeviceRGB 3 <ff0000 00c000 2020ff f0f0f0>]"}},
        {"palette of greys, eight bits",
         "/ColorSpace [/Indexed /DeviceGray 3 <10 60 b0 f8>] /BitsPerComponent 8",
         packed(shades, 1, 8),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects{
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 240] /Resources << /XObject << /Im0 4 0 R >> >> "
            "/Contents 5 0 R >>",
        };
        const std::string data = deflated(c.data, 6);
        objects.push_back("<< /Type /XObject /Subtype /Image /Width 1600 /Height 1200 /Filter /FlateDecode " + c.dict +
                          " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
        const std::string draw = "q 288 0 0 216 16 12 cm /Im0 Do Q";
        objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        const fs::path input = in.write("kind.pdf", testing::assemble_pdf(objects));
        const auto written = run(input, 72, "high");
        ASSERT_EQ(written.size(), 1U);
        checked_tool("qpdf", {"--check", written[0].string()});
        EXPECT_NE(checked_tool("pdfimages", {"-list", written[0].string()}).find(" jpeg "), std::string::npos);
        // A picture decoded wrongly (bits, palette or predictors) comes to below 10 dB.
        EXPECT_GE(psnr(drawn_page(written[0], out / "after"), drawn_page(input, in / "before")), 20.0);
        fs::remove(written[0]);
    }
}

// A page of a manual made by pdfTeX, whose pictures (as every \\includegraphics one)
// sit inside a form: the picture is written again like one placed on the page.
TEST_F(CompressPdf, APictureInsideAPdfTexFormIsWrittenAgain)
{
    const fs::path input = in / "manual.pdf";
    fs::copy_file(fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "pdftex-picture-in-form.pdf", input);
    const std::string before_text = checked_tool("pdftotext", {input.string(), "-"});
    const auto written = run(input, std::nullopt, "low");
    ASSERT_EQ(written.size(), 1U);
    checked_tool("qpdf", {"--check", written[0].string()});
    const std::string images = checked_tool("pdfimages", {"-list", written[0].string()});
    EXPECT_NE(images.find(" image     128   128  rgb     3   8  jpeg "), std::string::npos) << images;
    EXPECT_EQ(words(checked_tool("pdftotext", {written[0].string(), "-"})), words(before_text));
    // Quality 45 on a sharp plot: the page still looks the same at a glance.
    EXPECT_GE(psnr(drawn_page(written[0], out / "after"), drawn_page(input, in / "before")), 25.0);
}

TEST_F(CompressPdf, APasswordProtectedPdfFailsBeforeQpdfAndLeavesNothing)
{
    const fs::path plain = in.write("plain.pdf", picture_pdf());
    const fs::path locked = in / "locked.pdf";
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()});
    try {
        run(locked, 150);
        ADD_FAILURE() << "compressed a PDF that needs a password";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Unsupported or damaged file: this PDF is password-protected; unlock it first");
    }
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(temp.names().empty());
}

// A catalogue that names no page tree is a PDF of no pages: compressing it fails in words
// and writes nothing, as every other operation on it does.
TEST_F(CompressPdf, APdfWithoutAPageTreeFailsInWordsAndLeavesNothing)
{
    const fs::path treeless = in.write("treeless.pdf", testing::assemble_pdf({"<< /Type /Catalog >>"}, "%PDF-1.4\n"));
    EXPECT_EQ(testing::error_text([&] { run(treeless, 150); }), "the PDF has no pages");
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(temp.names().empty());
}

} // namespace
} // namespace ruvo
