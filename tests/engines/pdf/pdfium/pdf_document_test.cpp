/*
 * Opens real PDFs through a PDFium session and checks what the caller gets: a page count, or the
 * exact text of an EngineError. The inputs are written into a scratch folder by the fixtures, and
 * qpdf adds encryption where a case needs it. Each test makes its session first and its documents
 * inside that session's lifetime.
 */
#include "engines/pdf/pdfium/pdf_document.h"

#include <gtest/gtest.h>

#include "engines/pdf/pdfium_fixtures.h"
#include "support/scratch_dir.h"

namespace ruvo::pdfium
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

class PdfDocumentTest : public ::testing::Test
{
  protected:
    // Sets the program folder and loads the system FreeType before a session in the test can load
    // PDFium.
    void SetUp() override { testing::use_test_programs(); }

    // The display text of opening the file, or its page count.
    static std::string open(const fs::path& path)
    {
        // Both objects are built inside the try, so a failure of the session and one of the
        // document both come back as text. The document is declared second and so is destroyed
        // first, while the session still exists.
        try {
            const PdfiumSession session;
            const PdfDocument document(session, path);
            return std::to_string(document.page_count()) + " pages";
        } catch (const EngineError& error) {
            return error.what();
        }
    }

    ScratchDir dir;
};

TEST_F(PdfDocumentTest, OpenFailuresNameTheirCause)
{
    const std::string pdf = testing::make_pdf(testing::letter_pages(2));
    dir.write("plain.pdf", pdf);
    testing::run_qpdf(
        {"--encrypt", "user", "owner", "256", "--", (dir / "plain.pdf").string(), (dir / "locked.pdf").string()});
    // The user password is empty here, so the file opens without one although printing and
    // extraction are restricted. Only a set user password, as in locked.pdf, must lead to the
    // password message.
    testing::run_qpdf({"--encrypt", "", "owner", "256", "--print=none", "--extract=n", "--",
                       (dir / "plain.pdf").string(), (dir / "restricted.pdf").string()});
    dir.write("text.pdf", "just some text, no PDF at all");
    dir.write("empty.pdf", "");
    fs::create_directory(dir / "folder.pdf");

    const std::pair<std::string, std::string> cases[] = {
        {"plain.pdf", "2 pages"},
        {"restricted.pdf", "2 pages"},
        {"locked.pdf", "Unsupported or damaged file: this PDF is password-protected; unlock it first"},
        {"text.pdf", "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged"},
        {"empty.pdf", "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged"},
        {"missing.pdf", "Unsupported or damaged file: could not open the PDF: No such file or directory"},
        {"folder.pdf", "Unsupported or damaged file: could not open the PDF: Is a directory"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(open(dir / name), expected) << name;
}

TEST_F(PdfDocumentTest, EngineCodesOutsideTheKnownOnesCountAsUnknown)
{
    // In PDFium's numbering 0 means success and 5 an unsupported security scheme; 77 is no code of
    // its own. The first and last of these must still give a readable message.
    EXPECT_STREQ(pdf_open_error(0).what(), "Unsupported or damaged file: could not open the PDF: unknown error");
    EXPECT_STREQ(pdf_open_error(77).what(), "Unsupported or damaged file: could not open the PDF: unknown error");
    EXPECT_STREQ(pdf_open_error(5).what(),
                 "Unsupported or damaged file: could not open the PDF: its encryption is not supported");
}

TEST_F(PdfDocumentTest, SetsUpAFormEnvironmentOnlyForDocumentsWithAForm)
{
    const fs::path plain = dir.write("plain.pdf", testing::make_pdf(testing::letter_pages(1)));
    const fs::path form = dir.write("form.pdf", testing::make_pdf(testing::letter_pages(1), {.form = true}));
    const PdfiumSession session;
    // Each document is a temporary that is closed at the end of its statement, so the two are
    // never open together and both end before the session.
    EXPECT_EQ(PdfDocument(session, plain).form(), nullptr);
    EXPECT_NE(PdfDocument(session, form).form(), nullptr);
}

TEST_F(PdfDocumentTest, APageThatCannotBeLoadedIsAnError)
{
    // A value of 0 puts a reference to the absent object 999 after the first page, so the page
    // tree lists 4 entries for 3 real pages. Index 1 is the hole, and the message counts from one,
    // hence page 2.
    const fs::path path =
        dir.write("holes.pdf", testing::make_pdf(testing::letter_pages(3), {.missing_pages_after = 0}));
    const PdfiumSession session;
    const PdfDocument document(session, path);
    ASSERT_EQ(document.page_count(), 4);
    EXPECT_TRUE(document.load_page(0));
    try {
        document.load_page(1);
        FAIL() << "loaded a page that does not exist";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Unsupported or damaged file: could not read page 2 of the PDF");
    }
}

} // namespace
} // namespace ruvo::pdfium
