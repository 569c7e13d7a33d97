/*
 * Checks redaction of search terms in PDFs, from the list of terms to the finished file. Small
 * tests call redaction_search_list and hit_pixels directly; the others put a PDF in the scratch
 * directory `in`, run redact_pdf into `out`, and compare the returned match count and the output
 * as qpdf, poppler and Tesseract see it. A page with a match is expected back as a picture, and a
 * page without one keeps its text. The failure tests expect an EngineError with the right text and
 * no output file.
 */
#include "engines/pdf/redact/redact_pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/redact_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "support/pdf_writer.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// PixelRect and not in the unnamed one below. Right and bottom are exclusive: {273, 218, 421, 260}
// prints as columns [273, 421) rows [218, 260).
void PrintTo(const PixelRect& rect, std::ostream* out)
{
    *out << "columns [" << rect.left << ", " << rect.right << ") rows [" << rect.top << ", " << rect.bottom << ")";
}

namespace
{

namespace fs = std::filesystem;
using pdfium::PageBox;
using testing::as_read;
using testing::lower;
using testing::ocr_pages;
using testing::RedactPage;
using testing::ScratchDir;
using testing::stream_object;
using testing::text_page;

// Compared whole, so a change of wording breaks the tests. An absent term, a list of nothing but
// blanks and a PDF that holds only a picture all end in this one message.
constexpr const char* nothing_found =
    "Unsupported or damaged file: none of those words were found in this PDF (a scanned PDF has no text: make it "
    "searchable first)";

TEST(RedactionSearchList, TrimsBlanksAndKeepsOrderAndRepeats)
{
    // The blanks include an em space (E2 80 83) and a no-break space (C2 A0), which a trim of
    // ASCII blanks would miss. The literal is split after \x83 because a hex escape takes in every
    // hex digit that follows, and A, d and a are all hex digits.
    const std::vector<std::string> terms{"  Smith ",
                                         "",
                                         "   ",
                                         "\xE2\x80\x83"
                                         "Ada Lovelace\xC2\xA0",
                                         "Smith",
                                         "\t"};
    // The second Smith stays: each entry is searched for separately, so dropping repeats here
    // would change the count redact_pdf returns.
    EXPECT_EQ(redaction_search_list(terms), (std::vector<std::string>{"Smith", "Ada Lovelace", "Smith"}));
    EXPECT_TRUE(redaction_search_list({" ", ""}).empty());
}

class RedactPdf : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    fs::path write(const std::string& name, const std::vector<RedactPage>& pages)
    {
        return in.write(name, testing::redact_pages_pdf(pages));
    }

    // Inputs and outputs are kept apart, so a file found in `out` can only come from the redaction
    // under test.
    ScratchDir in;
    ScratchDir out;
};

TEST_F(RedactPdf, HitBoxesLandOnThePixelsOfTheVisiblePage)
{
    // The same text box on pages whose visible box is moved or turned: the covered
    // pixels follow the page as it is drawn.
    struct Case {
        RedactPage page;
        // In PDF points with the origin at the bottom left, ordered left, bottom, right, top; the
        // expected pixels count rows from the top instead.
        PageBox hit;
        pdfium::PixelSize size;
        PixelRect expected;
    };
    // The picture has 200 pixels to the inch: 612 points * 200 / 72 = 1700. The expected numbers
    // fit a margin of 1.5 points (4.17 pixels) on each side, rounded outwards. In the first case
    // left is 100 * 200 / 72 = 277.8, less 4.17 = 273.6, so 273; top is (792 - 712) * 200 / 72 =
    // 222.2, less 4.17 = 218.05, so 218. With /Rotate 90 the page's y runs along the columns: 700
    // gives 1944.4, less 4.17, so 1940, and x gives the rows 273 to 421.
    const Case cases[] = {
        {text_page({}), {100, 700, 150, 712}, {1700, 2200}, {273, 218, 421, 260}},
        {text_page({}, "", "50 50 662 842"), {150, 750, 200, 762}, {1700, 2200}, {273, 218, 421, 260}},
        {text_page({}, "/CropBox [50 50 662 842]", "0 0 700 900"),
         {150, 750, 200, 762},
         {1700, 2200},
         {273, 218, 421, 260}},
        {text_page({}, "/Rotate 90"), {100, 700, 150, 712}, {2200, 1700}, {1940, 273, 1982, 421}},
        {text_page({}, "/Rotate 180"), {100, 700, 150, 712}, {1700, 2200}, {1279, 1940, 1427, 1982}},
        {text_page({}, "/Rotate 270"), {100, 700, 150, 712}, {2200, 1700}, {218, 1279, 260, 1427}},
        // Clamped at the edges of the picture.
        {text_page({}), {0, 780, 40, 792}, {1700, 2200}, {0, 0, 116, 38}},
        {text_page({}), {600, -10, 700, 5}, {1700, 2200}, {1662, 2181, 1700, 2200}},
    };
    for (const Case& c : cases) {
        const fs::path pdf = write("page.pdf", {c.page});
        // Session, document and page are declared in this order so that they are destroyed in
        // reverse: PDFium wants a page closed before its document, and the document before the
        // library shuts down.
        const pdfium::PdfiumSession session;
        const pdfium::PdfDocument document(session, pdf);
        const pdfium::PdfPage page = document.load_page(0);
        EXPECT_EQ(hit_pixels(document, page, c.hit, c.size), c.expected) << c.page.media << " " << c.page.extra;
    }
}

TEST_F(RedactPdf, ABoxOutsideThePagePaintsNothing)
{
    const fs::path pdf = write("page.pdf", {text_page({})});
    const pdfium::PdfiumSession session;
    const pdfium::PdfDocument document(session, pdf);
    const pdfium::PdfPage page = document.load_page(0);
    // The box starts 88 points right of the page and 8 points above it, so even a widened box has
    // no overlap. Clamping has to give an empty rectangle here, not a strip along the edge.
    EXPECT_TRUE(hit_pixels(document, page, {700, 800, 750, 850}, {1700, 2200}).empty());
}

TEST_F(RedactPdf, OnlyThePageWithHitsBecomesAPicture)
{
    std::vector<RedactPage> pages;
    for (int i = 1; i <= 5; ++i)
        pages.push_back(text_page({"Page " + std::to_string(i) + " of the minutes"}));
    // Index 2 is page 3. It loses its "Page 3" line and holds two matches, so the count of 2 below
    // shows that matches are counted and not pages.
    pages[2].lines = {"Mr Smith met", "Ann Smith"};
    const fs::path input = write("minutes.pdf", pages);
    const fs::path output = out / "redacted.pdf";
    EXPECT_EQ(redact_pdf(input, output, {"Smith"}), 2U);
    testing::checked_tool("qpdf", {"--check", output.string()});
    EXPECT_EQ(testing::page_count(output), 5);
    for (int page : {1, 2, 4, 5})
        EXPECT_NE(testing::page_text(output, page).find("Page " + std::to_string(page)), std::string::npos);
    // pdftotext still writes line and form feeds for a page without text, so the check is for
    // anything other than blanks rather than for an empty string.
    EXPECT_EQ(testing::page_text(output, 3).find_first_not_of(" \n\f"), std::string::npos);
    EXPECT_EQ(testing::picture_pages(output), std::set<int>{3});
}

TEST_F(RedactPdf, MatchesIgnoreCaseAndWordEdgesAndRepeatedTermsCountTwice)
{
    const fs::path input = write("names.pdf", {text_page({"Goldsmith met SMITH", "and Smith"})});
    // Two matches in the first line, one of them inside Goldsmith, and one in the second make 3.
    EXPECT_EQ(redact_pdf(input, out / "once.pdf", {"smith"}), 3U);
    // Both entries trim to the same term and each finds the same 3 places, which gives 6.
    EXPECT_EQ(redact_pdf(input, out / "twice.pdf", {" smith ", "smith"}), 6U);
}

TEST_F(RedactPdf, ARotatedPageKeepsItsVisibleSize)
{
    const fs::path input = write("turned.pdf", {text_page({"Smith"}, "/Rotate 90"), text_page({"Other"})});
    const fs::path output = out / "turned (redacted).pdf";
    EXPECT_EQ(redact_pdf(input, output, {"Smith"}), 1U);
    const std::string info = testing::checked_tool("pdfinfo", {"-f", "1", "-l", "2", output.string()});
    // The picture is drawn as the page is seen, already turned, so the new page is 792 wide and
    // 612 high and must carry no rotation of its own; keeping /Rotate 90 would turn it twice.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 size: +792 x 612 pts"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 rot: +0\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +2 size: +612 x 792 pts"))) << info;
}

TEST_F(RedactPdf, AFormFieldOnAHitPageGoesWithThePage)
{
    const fs::path input =
        in.write("form.pdf", testing::make_pdf({{612, 792, "Smith"}, {612, 792, "Other"}}, {.form = true}));
    const fs::path output = out / "form (redacted).pdf";
    EXPECT_EQ(redact_pdf(input, output, {"Smith"}), 1U);
    const nlohmann::json pages = nlohmann::json::parse(
        testing::checked_tool("qpdf", {"--json=2", "--json-key=pages", output.string()}))["pages"];
    ASSERT_EQ(pages.size(), 2U) << pages.dump();
    // qpdf gives the page as a reference such as "4 0 R"; --show-object takes the number alone, so
    // the text is cut at the first space.
    const std::string object = pages[0]["object"].get<std::string>();
    const std::string page =
        testing::checked_tool("qpdf", {"--show-object=" + object.substr(0, object.find(' ')), output.string()});
    // The field has to go as an object too: a widget left on the page would keep its value in the
    // file even with a picture drawn in its place.
    EXPECT_EQ(page.find("/Annots"), std::string::npos) << page;
    EXPECT_EQ(testing::page_text(output, 1).find("Filled in"), std::string::npos);
}

// What Tesseract reads on the page drawn at 150 dpi.
std::string ocr_page(const fs::path& pdf, int page, const fs::path& work)
{
    const std::string number = std::to_string(page);
    const fs::path prefix = work / ("page" + number);
    // With -singlefile pdftoppm adds no page number, so the picture is exactly the prefix plus
    // ".png". The number in the prefix keeps pages apart when calls share one work directory.
    testing::checked_tool(
        "pdftoppm", {"-f", number, "-l", number, "-r", "150", "-png", "-singlefile", pdf.string(), prefix.string()});
    const fs::path tessdata = fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "tesseract" / "tessdata";
    return testing::checked_tool("tesseract",
                                 {prefix.string() + ".png", "-", "--tessdata-dir", tessdata.string(), "-l", "eng"});
}

// A secret word in the page text, in a form field without an appearance of its own, in
// a note's contents, split by a line-end hyphen, kerned apart, in a form XObject, and in
// the document's outline, names, metadata and attachments.
TEST_F(RedactPdf, NothingOfATermSurvivesForTextOcrOrTheFileItself)
{
    const fs::path input = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "redact-form-field.pdf";
    const fs::path output = out / "redacted.pdf";
    redact_pdf(input, output, {"SECRETWORD"});
    testing::checked_tool("qpdf", {"--check", output.string()});
    ASSERT_EQ(testing::page_count(output), 5);

    const std::string text = testing::checked_tool("pdftotext", {output.string(), "-"});
    EXPECT_EQ(as_read(text).find("secretword"), std::string::npos) << text;
    ScratchDir work;
    const fs::path qdf = work / "redacted.qdf";
    // QDF form decompresses the streams qpdf can decode, and disabling object streams writes the
    // dictionaries out in plain bytes. Without both, a search of the file could miss a term that
    // sits in compressed data.
    testing::checked_tool("qpdf", {"--qdf", "--object-streams=disable", output.string(), qdf.string()});
    EXPECT_EQ(lower(testing::read_file(qdf)).find("secretword"), std::string::npos);

    for (int page = 1; page <= 5; ++page) {
        const std::string read = ocr_page(output, page, work.path());
        EXPECT_EQ(as_read(read).find("secretword"), std::string::npos) << "page " << page << ": " << read;
        if (page == 1) {
            // Only the word is covered: the rest of the line and of the field still reads.
            EXPECT_NE(read.find("Account holder"), std::string::npos) << read;
            EXPECT_NE(read.find("field value"), std::string::npos) << read;
        }
        if (page == 4) {
            // as_read joins words only over a hyphen at a line end, never over a plain space, so
            // this text does not trip the check above.
            EXPECT_NE(read.find("SECRET WORD"), std::string::npos) << read; // two words, no match
        }
    }
}

// The term in 26 places, one kind on each page and the rest in the document. Three
// pages carry it where nothing draws it: page 4 in a link's address, page 5 in the
// file a note attaches, page 8 in a comment of its content.
TEST_F(RedactPdf, NothingOfATermSurvivesWherePagesCarryItUndrawn)
{
    const fs::path input = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "redact-everywhere.pdf";
    const fs::path output = out / "redacted.pdf";
    redact_pdf(input, output, {"SECRETWORD"});
    testing::checked_tool("qpdf", {"--check", output.string()});
    ASSERT_EQ(testing::page_count(output), 10);
    // Page 10 is the control: it holds no term, so it must keep real text, which the check for its
    // sentence below relies on.
    EXPECT_EQ(testing::picture_pages(output), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    const std::string text = testing::checked_tool("pdftotext", {output.string(), "-"});
    EXPECT_EQ(as_read(text).find("secretword"), std::string::npos) << text;
    EXPECT_NE(text.find("Page ten: final text is clean."), std::string::npos) << text;
    ScratchDir work;
    const fs::path qdf = work / "redacted.qdf";
    testing::checked_tool("qpdf", {"--qdf", "--object-streams=disable", output.string(), qdf.string()});
    EXPECT_EQ(lower(testing::read_file(qdf)).find("secretword"), std::string::npos);
    // Searches the output itself as well, since qpdf drops unreferenced objects when it rewrites a
    // file and the QDF copy would not show a term left in one.
    EXPECT_EQ(lower(testing::checked_tool("strings", {"-a", output.string()})).find("secretword"), std::string::npos);

    const std::string attachments = testing::checked_tool("pdfdetach", {"-list", output.string()});
    EXPECT_EQ(lower(attachments).find("secretword"), std::string::npos) << attachments;
    const fs::path detached = work / "detached";
    fs::create_directory(detached);
    testing::checked_tool("pdfdetach", {"-saveall", "-o", detached.string(), output.string()});
    for (const fs::directory_entry& file : fs::directory_iterator(detached))
        EXPECT_EQ(lower(testing::read_file(file.path())).find("secretword"), std::string::npos) << file.path();

    // Drawn, the term is gone from every page while the pages' own words still read.
    const fs::path drawn = work / "drawn";
    // ocr_pages reads every file in its directory whose name starts with "page", so it gets an
    // empty one of its own.
    fs::create_directory(drawn);
    const std::vector<std::string> read = ocr_pages(output, drawn);
    // Fatal on purpose: the loop below uses the page index on `opening`, which has ten entries.
    ASSERT_EQ(read.size(), 10U);
    const char* opening[] = {"Page one", "Page two",   "Page three", "Page four", "Page five",
                             "Page six", "Page seven", "Page eight", "Page nine", "Page ten"};
    for (std::size_t page = 0; page < read.size(); ++page) {
        EXPECT_EQ(as_read(read[page]).find("secretword"), std::string::npos)
            << "page " << page + 1 << ": " << read[page];
        // Proves that the page was drawn and read at all; a blank or wholly black page would pass
        // the check for the term.
        EXPECT_NE(read[page].find(opening[page]), std::string::npos) << "page " << page + 1 << ": " << read[page];
    }
}

// A term a space splits is another text: a page that carries only that stays as it is.
TEST_F(RedactPdf, ATermSplitByASpaceIsAnotherText)
{
    const fs::path input = write("split.pdf", {text_page({"SECRET WORD"}), text_page({"SECRETWORD"})});
    const fs::path output = out / "redacted.pdf";
    EXPECT_EQ(redact_pdf(input, output, {"SECRETWORD"}), 1U);
    EXPECT_EQ(testing::picture_pages(output), std::set<int>{2});
    EXPECT_NE(testing::page_text(output, 1).find("SECRET WORD"), std::string::npos);
}

// Files a note attaches leave with their page even where it holds no term, as the
// document's own attachments do; the page itself stays as it was.
TEST_F(RedactPdf, ACopiedPageLeavesTheFilesItsNotesAttach)
{
    // Ends open after /Contents so that each page can add its own reference and entries. Objects
    // are numbered in list order from 1: the font is 3, the pages 4 and 6, the note 8 and its file
    // 9.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents ";
    const fs::path input = in.write(
        "attached.pdf",
        testing::assemble_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", page + "5 0 R >>",
                               stream_object("BT /F1 24 Tf 72 700 Td (Smith) Tj ET"), page + "7 0 R /Annots [8 0 R] >>",
                               stream_object("BT /F1 24 Tf 72 700 Td (Other minutes) Tj ET"),
                               "<< /Type /Annot /Subtype /FileAttachment /Rect [100 600 120 620] /FS << /Type "
                               "/Filespec /F (notes.txt) /EF << /F 9 0 R >> >> >>",
                               stream_object("plain notes", " /Type /EmbeddedFile")}));
    // Shows that poppler sees the attachment in the input, so the zero further down means it was
    // removed and not that it never counted.
    EXPECT_NE(testing::checked_tool("pdfdetach", {"-list", input.string()}).find("notes.txt"), std::string::npos);
    const fs::path output = out / "redacted.pdf";
    EXPECT_EQ(redact_pdf(input, output, {"Smith"}), 1U);
    EXPECT_EQ(testing::checked_tool("pdfdetach", {"-list", output.string()}), "0 embedded files\n");
    EXPECT_EQ(testing::picture_pages(output), std::set<int>{1});
    EXPECT_NE(testing::page_text(output, 2).find("Other minutes"), std::string::npos);
}

// A PDF that PDFium reads but qpdf cannot (here a qpdf that always fails) cannot be
// searched whole: the redaction fails and writes nothing.
TEST_F(RedactPdf, APdfQpdfCannotReadFailsAndWritesNothing)
{
    ScratchDir bin;
    // The substitute directory still offers the real PDFium, so the failure can come only from
    // qpdf.
    fs::create_directory_symlink(fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "pdfium", bin / "pdfium");
    testing::write_script(bin / "qpdf", "echo 'qpdf: object 3 0 is damaged beyond repair' >&2\nexit 2");
    // A named object, so the setting lasts through the redaction; a temporary would end with this
    // statement.
    const testing::ScopedEnv bin_env("RUVO_BIN_DIR", bin.path().string());
    const fs::path input = write("minutes.pdf", {text_page({"Smith"})});
    const fs::path output = out / "redacted.pdf";
    try {
        redact_pdf(input, output, {"Smith"});
        // Without this the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "redacted";
    } catch (const EngineError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("redaction failed: ")) << error.what();
        // The tool's own error output has to reach the message, so that a user can tell what is
        // wrong with the PDF.
        EXPECT_NE(std::string(error.what()).find("damaged beyond repair"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(RedactPdf, FailuresWriteNothing)
{
    struct Case {
        std::string pdf;
        std::vector<std::string> terms;
        std::string error;
    };
    // The last case uses this: page 1 reads and has a match, but page 2 cannot be read, and the
    // match already found must not lead to a shortened output.
    testing::FixtureOptions missing;
    missing.missing_pages_after = 0;
    const Case cases[] = {
        {testing::redact_pages_pdf({text_page({"Jones"})}), {"Smith"}, nothing_found},
        {testing::redact_pages_pdf({text_page({"Smith"})}), {"  ", ""}, nothing_found},
        {testing::picture_pdf(), {"Smith"}, nothing_found},
        // A page that cannot be read ends the job: the pages after it never vanish.
        {testing::make_pdf({{612, 792, "Smith"}, {612, 792, "Later"}}, missing),
         {"Smith"},
         "redaction failed: could not read page 2 of the PDF"},
    };
    for (const Case& c : cases) {
        const fs::path input = in.write("input.pdf", c.pdf);
        const fs::path output = out / "output.pdf";
        try {
            redact_pdf(input, output, c.terms);
            ADD_FAILURE() << "redacted " << c.error;
        } catch (const EngineError& error) {
            // One side is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), c.error);
        }
        EXPECT_FALSE(fs::exists(output)) << c.error;
    }
}

} // namespace
} // namespace ruvo
