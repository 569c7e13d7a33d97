#include "engines/pdf/text/page_text.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;
using testing::FixturePage;
using testing::ScratchDir;

class PageText : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    ScratchDir dir;
};

TEST_F(PageText, GivesEveryPagesTextWithAnEmptyTextForAPageWithout)
{
    // "caf\xE9" is "café" in the font's WinAnsi encoding.
    const fs::path path = dir.write(
        "three.pdf", testing::make_pdf({{612, 792, "Hello World (1)"}, {612, 792, ""}, {842, 595, "caf\xE9 au lait"}}));
    EXPECT_EQ(page_texts(path), (std::vector<std::string>{"Hello World (1)", "", "café au lait"}));
}

TEST_F(PageText, CharacterBoxesFollowTheTextAndLieInsideThePage)
{
    const std::string text = "Boxes inside";
    const fs::path path = dir.write("boxes.pdf", testing::make_pdf({{612, 792, text}, {612, 792, ""}}));
    const auto pages = page_chars(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[1].empty());
    std::string read;
    float previous_x = -1;
    for (const PageChar& c : pages[0]) {
        ASSERT_LT(c.ch, 0x80u);
        read += static_cast<char>(c.ch);
        EXPECT_LE(c.x0, c.x1);
        EXPECT_LE(c.y0, c.y1);
        EXPECT_GE(c.x0, 0);
        EXPECT_LE(c.x1, 612);
        EXPECT_GE(c.y0, 0);
        EXPECT_LE(c.y1, 792);
        // Drawn on one line from the left, 72 points below the top.
        EXPECT_GT(c.x0, previous_x);
        EXPECT_NEAR(c.y0, 720, 12);
        previous_x = c.x0;
    }
    EXPECT_EQ(read, text);
}

TEST_F(PageText, APageThatCannotBeLoadedFailsTheRead)
{
    const fs::path path =
        dir.write("holes.pdf", testing::make_pdf(testing::letter_pages(3), {.missing_pages_after = 1}));
    const std::string expected = "Unsupported or damaged file: could not read page 3 of the PDF";
    EXPECT_EQ(error_text([&] { page_texts(path); }), expected);
    EXPECT_EQ(error_text([&] { page_chars(path); }), expected);
}

// A few hundred kilobytes that inflate into a page of a quarter of a million pieces of
// text, or a few dozen into one TJ of a million strings: PDFium would take hundreds of
// bytes per character for it, and a page of millions drives the worker to its memory
// limit for a minute before anything is said. The read is refused in words instead,
// before PDFium's text of the page is made, also when the page draws lines beside it.
TEST_F(PageText, APageOfFarMoreTextThanAnyDocumentHoldsNeedsMoreMemoryThanAllowed)
{
    const std::pair<const char*, std::string> pages[] = {
        {"dense.pdf", testing::dense_text_pdf()},
        {"one-tj.pdf", testing::one_tj_text_pdf()},
        {"one-tj-and-lines.pdf", testing::one_tj_text_pdf("0 0 m 600 780 l S 0 780 m 600 0 l S\n")},
    };
    const std::string expected = "this PDF needs more memory than the app allows";
    for (const auto& [name, pdf] : pages) {
        const fs::path path = dir.write(name, pdf);
        EXPECT_EQ(error_text([&] { page_texts(path); }), expected) << name;
        EXPECT_EQ(error_text([&] { page_chars(path); }), expected) << name;
    }
}

TEST_F(PageText, PairReadsBothFilesAndStopsAtTheFirstFailure)
{
    const fs::path a = dir.write("a.pdf", testing::make_pdf({{612, 792, "first"}}));
    const fs::path b = dir.write("b.pdf", testing::make_pdf({{612, 792, "second"}, {612, 792, "more"}}));
    const auto [first, second] = page_texts_pair(a, b);
    EXPECT_EQ(first, std::vector<std::string>{"first"});
    EXPECT_EQ(second, (std::vector<std::string>{"second", "more"}));

    const fs::path damaged = dir.write("damaged.pdf", "%PDF-1.7 nothing else");
    EXPECT_EQ(error_text([&] { page_texts_pair(damaged, dir / "missing.pdf"); }),
              "Unsupported or damaged file: could not open the PDF: the file is not a PDF or is damaged");
    EXPECT_EQ(error_text([&] { page_texts_pair(a, dir / "missing.pdf"); }),
              "Unsupported or damaged file: could not open the PDF: No such file or directory");
}

TEST_F(PageText, PasswordProtectedPdfFailsBeforeAnyPageIsRead)
{
    const fs::path plain = dir.write("plain.pdf", testing::make_pdf(testing::letter_pages(1)));
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.string(), (dir / "locked.pdf").string()});
    EXPECT_EQ(error_text([&] { page_texts(dir / "locked.pdf"); }),
              "Unsupported or damaged file: this PDF is password-protected; unlock it first");
}

// A document as an office suite writes it: embedded subset TrueType fonts and a
// ToUnicode map, rather than the standard font of the hand-made fixtures.
TEST_F(PageText, ReadsTheTextOfAnOfficeDocumentBackAsWritten)
{
    const std::vector<std::string> lines = {"Quarterly report", "Revenue grew by 12% in the north.",
                                            "Naïve café déjà vu — 20 €"};
    std::string source;
    for (const std::string& line : lines)
        source += line + "\n";
    const fs::path text = dir.write("report.txt", source);
    const ChildResult result =
        run_child({"/usr/bin/soffice",
                   {"-env:UserInstallation=file://" + (dir / "profile").string(), "--headless", "--norestore",
                    "--convert-to", "pdf", "--outdir", dir.path().string(), text.string()}},
                  {});
    ASSERT_EQ(result.exit_code, 0);

    const auto texts = page_texts(dir / "report.pdf");
    ASSERT_EQ(texts.size(), 1u);
    std::string read;
    for (char c : texts[0]) {
        if (c != '\r') read += c;
    }
    std::string expected = lines[0] + "\n" + lines[1] + "\n" + lines[2];
    EXPECT_EQ(read, expected);

    const auto chars = page_chars(dir / "report.pdf");
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_GT(chars[0].size(), expected.size() / 2);
    for (const PageChar& c : chars[0]) {
        EXPECT_TRUE(c.x0 >= 0 && c.x1 <= 612 && c.y0 >= 0 && c.y1 <= 842) << static_cast<std::uint32_t>(c.ch);
    }
}

} // namespace
} // namespace ruvo
