// Redaction of words drawn where the page's text layer does not show them: inside a
// Type 3 glyph, in a tiling pattern's cell, in a soft mask's group, in an annotation's
// other appearances or in one not shown, and in a page's thumbnail. Each fixture is one
// small page written here; the outputs are judged by Tesseract on every page drawn at
// 200 dpi, by the bytes qpdf decompresses and by the text poppler decodes.
#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/redact/redact_pdf.h"
#include "engines/pdf/redact_fixtures.h"
#include "support/pdf_writer.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::as_read;
using testing::assemble_pdf;
using testing::ScratchDir;
using testing::stream_object;

// Text every fixture page draws plainly beside the hidden word; it must still read after.
constexpr const char* kPlainWord = "INVOICE";
constexpr const char* kHelvetica = "<< /Subtype /Type1 /BaseFont /Helvetica >>";
// Helvetica whose codes a to h draw the letters of SECRETWORD (and whose capitals stay
// as they are): the word is in no byte.
constexpr const char* kRemapped =
    "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [97 /S /E /C /R /T /W /O /D] >> >>";

std::string word_font(bool remapped)
{
    return remapped ? kRemapped : kHelvetica;
}

std::string shown_word(bool remapped)
{
    return remapped ? "(abcdbefgdh)" : "(SECRETWORD)";
}

std::string one_page(const std::string& resources, const std::string& extra = "")
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources " + resources + extra + " >>";
}

// One glyph `a` of a Type 3 font whose procedure writes the word in Helvetica.
std::string type3_glyph_pdf(bool remapped)
{
    return assemble_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         one_page("<< /Font << /T 5 0 R /H 7 0 R >> >>", " /Contents 4 0 R"),
         stream_object("BT /H 20 Tf 20 160 Td (INVOICE) Tj /T 20 Tf 0 -80 Td (a) Tj ET"),
         "<< /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [.01 0 0 .01 0 0] /CharProcs << /a 6 0 R >> /Encoding "
         "<< /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [800] /Resources << /Font << /H 7 0 R >> >> >>",
         stream_object("800 0 d0 BT /H 100 Tf " + shown_word(remapped) + " Tj ET"), word_font(remapped)});
}

// A rectangle filled with a tiling pattern whose cell writes the word.
std::string pattern_cell_pdf(bool remapped)
{
    return assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         one_page("<< /Font << /H 6 0 R >> /Pattern << /P 5 0 R >> >>", " /Contents 4 0 R"),
                         stream_object("BT /H 20 Tf 20 160 Td (INVOICE) Tj ET /Pattern cs /P scn 20 60 200 40 re f"),
                         stream_object("BT /H 20 Tf 5 12 Td " + shown_word(remapped) + " Tj ET",
                                       " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 40] /XStep 200 "
                                       "/YStep 40 /Matrix [1 0 0 1 20 60] /Resources << /Font << /H 6 0 R >> >>"),
                         word_font(remapped)});
}

// A push button labelled INVOICE whose appearances `ap` (objects 5, the label, and 6,
// the word) show the word in a state the page does not show.
std::string button_pdf(const std::string& ap, bool remapped = false)
{
    const std::string form = " /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /H 7 0 R >> >>";
    return assemble_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", one_page("<< /Font << /H 7 0 R >> >>", " /Annots [4 0 R]"),
         "<< /Subtype /Widget /FT /Btn /Rect [20 60 220 100] " + ap + " >>",
         stream_object("BT /H 20 Tf 5 9 Td (INVOICE) Tj ET", form),
         stream_object("BT /H 20 Tf 5 9 Td " + shown_word(remapped) + " Tj ET", form), word_font(remapped)});
}

// A band painted black through a soft mask whose group (`kind` /Luminosity or /Alpha)
// writes the word in white: the band shows only where the word is.
std::string soft_mask_pdf(const std::string& kind, bool remapped)
{
    return assemble_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         one_page("<< /Font << /H 6 0 R >> /ExtGState << /M 5 0 R >> >>", " /Contents 4 0 R"),
         stream_object("BT /H 20 Tf 20 160 Td (INVOICE) Tj ET q /M gs 0 g 20 60 300 40 re f Q"),
         "<< /SMask << /S " + kind + " /G 7 0 R >> >>", word_font(remapped),
         stream_object("1 g BT /H 20 Tf 25 72 Td " + shown_word(remapped) + " Tj ET",
                       " /Subtype /Form /BBox [0 0 400 200] /Group << /S /Transparency /CS /DeviceGray >> /Resources "
                       "<< /Font << /H 6 0 R >> >>")});
}

// An annotation (its subtype and flags in `entries`) whose only appearance writes the word.
std::string annotation_pdf(const std::string& entries, bool remapped)
{
    return assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         one_page("<< /Font << /H 6 0 R >> >>", " /Contents 4 0 R /Annots [5 0 R]"),
                         stream_object("BT /H 20 Tf 20 160 Td (INVOICE) Tj ET"),
                         "<< /Type /Annot " + entries + " /Rect [20 60 220 100] /AP << /N 7 0 R >> >>",
                         word_font(remapped),
                         stream_object("BT /H 20 Tf 5 9 Td " + shown_word(remapped) + " Tj ET",
                                       " /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /H 6 0 R >> >>")});
}

struct Hidden {
    const char* name;
    std::string pdf;
    // Whether a viewer draws the word on the page as it opens (else only on a pointer's move or click).
    bool drawn;
};

class RedactUnseenDrawings : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    ScratchDir in;
    ScratchDir out;
};

// The word is gone from what Tesseract reads on every page and from every byte of the
// file, while the plain line beside it still reads.
void expect_no_word(const fs::path& output, const std::string& name)
{
    ScratchDir work;
    testing::checked_tool("qpdf", {"--check", output.string()});
    const fs::path qdf = work / "redacted.qdf";
    testing::checked_tool("qpdf", {"--qdf", "--object-streams=disable", output.string(), qdf.string()});
    const std::string bytes = testing::lower(testing::read_file(qdf));
    EXPECT_EQ(bytes.find("secretword"), std::string::npos) << name;
    // Nor is it left as the codes a remapping font draws it with.
    EXPECT_EQ(bytes.find(shown_word(true)), std::string::npos) << name;
    // Nor in the text poppler decodes through the fonts.
    const std::string text = testing::run_tool("pdftotext", {output.string(), "-"}).out;
    EXPECT_EQ(as_read(text).find("secretword"), std::string::npos) << name << ": " << text;
    const fs::path drawn = work / "drawn";
    fs::create_directory(drawn);
    for (const std::string& read : testing::ocr_pages(output, drawn)) {
        EXPECT_EQ(as_read(read).find("secretword"), std::string::npos) << name << ": " << read;
        EXPECT_NE(read.find(kPlainWord), std::string::npos) << name << ": " << read;
    }
}

TEST_F(RedactUnseenDrawings, AWordDrawnOutsideTheTextLayerIsCoveredOrLeftUndrawn)
{
    const Hidden cases[] = {
        {"Type 3 glyph", type3_glyph_pdf(false), true},
        {"Type 3 glyph, remapped font", type3_glyph_pdf(true), true},
        {"pattern cell", pattern_cell_pdf(false), true},
        {"pattern cell, remapped font", pattern_cell_pdf(true), true},
        {"rollover appearance", button_pdf("/AP << /N 5 0 R /R 6 0 R >>"), false},
        {"rollover appearance, remapped font", button_pdf("/AP << /N 5 0 R /R 6 0 R >>", true), false},
        {"down appearance", button_pdf("/AP << /N 5 0 R /D << /Off 5 0 R /On 6 0 R >> >> /AS /Off"), false},
        {"another appearance state", button_pdf("/AP << /N << /Off 5 0 R /On 6 0 R >> >> /AS /Off"), false},
        {"luminosity soft mask's group", soft_mask_pdf("/Luminosity", false), true},
        {"luminosity soft mask's group, remapped font", soft_mask_pdf("/Luminosity", true), true},
        {"alpha soft mask's group, remapped font", soft_mask_pdf("/Alpha", true), true},
        {"hidden annotation, remapped font", annotation_pdf("/Subtype /Stamp /F 2", true), false},
        {"invisible annotation, remapped font", annotation_pdf("/Subtype /Stamp /F 1", true), false},
        {"open popup, remapped font", annotation_pdf("/Subtype /Popup /Open true", true), false},
    };
    for (const Hidden& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.pdf.size(), 1024U);
        const fs::path input = in.write("hidden.pdf", c.pdf);
        if (c.drawn) {
            ScratchDir drawn;
            const std::vector<std::string> read = testing::ocr_pages(input, drawn.path());
            ASSERT_EQ(read.size(), 1U);
            ASSERT_NE(as_read(read[0]).find("secretword"), std::string::npos) << read[0];
        }
        const fs::path output = out / "redacted.pdf";
        fs::remove(output);
        try {
            EXPECT_GE(redact_pdf(input, output, {"SECRETWORD"}), 1U);
        } catch (const EngineError& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        // Nothing of the page is left but its picture, which shows only its normal look.
        EXPECT_EQ(testing::picture_pages(output), std::set<int>{1});
        expect_no_word(output, c.name);
    }
}

// A page copied as it is leaves its thumbnail, which may show what the page showed
// when it was made (here its samples are the word's bytes).
TEST_F(RedactUnseenDrawings, ACopiedPageLeavesItsThumbnail)
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /H 3 0 R "
                             ">> >> /Contents ";
    const std::string pdf =
        assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                      kHelvetica, page + "5 0 R >>", stream_object("BT /H 20 Tf 20 100 Td (INVOICE SECRETWORD) Tj ET"),
                      page + "7 0 R /Thumb 8 0 R >>", stream_object("BT /H 20 Tf 20 100 Td (INVOICE) Tj ET"),
                      stream_object("SECRETWORD", " /Width 10 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8")});
    const fs::path input = in.write("thumbnail.pdf", pdf);
    const fs::path output = out / "redacted.pdf";
    EXPECT_EQ(redact_pdf(input, output, {"SECRETWORD"}), 1U);
    EXPECT_EQ(testing::picture_pages(output), std::set<int>{1});
    EXPECT_NE(testing::page_text(output, 2).find(kPlainWord), std::string::npos);
    EXPECT_EQ(testing::read_file(output).find("/Thumb"), std::string::npos);
    expect_no_word(output, "thumbnail");
}

} // namespace
} // namespace ruvo
