/*
 * Checks the conversions at two levels: the argument lists are compared as whole vectors without
 * starting a program, and the fixture tests then run Pandoc and Typst on a small Markdown report.
 * The fixture writes the report and its picture to a scratch folder and sets the program folder in
 * the environment, which must happen before a conversion starts. Outputs are judged from outside,
 * by their bytes, their ZIP listing or what the PDF tools print.
 */
#include "engines/docs/pandoc.h"

#include <gtest/gtest.h>

#include "engines/docs/doc_test_tools.h"
#include "engines/docs/typst.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;

// Whole vectors are compared, so a switch that is added, dropped or moved fails the test even if
// Pandoc would treat it the same.
TEST(PandocArgs, SwitchesInOrderWithEmbeddingForHtmlOnly)
{
    // The resource path is the input's parent folder, which lets pictures beside the document be
    // found. The space in the file name needs no quoting, as each path is an argument of its own.
    EXPECT_EQ(pandoc_args("/docs/my report.md", "/out/.r.part", "markdown", DocFormat::html),
              (std::vector<std::string>{"-f", "markdown", "-t", "html", "--standalone", "--sandbox", "--embed-resources",
                                        "--resource-path=/docs", "-o", "/out/.r.part", "/docs/my report.md"}));
    EXPECT_EQ(pandoc_args("/docs/a.docx", "/out/a.txt", "docx", DocFormat::txt),
              (std::vector<std::string>{"-f", "docx", "-t", "plain", "--standalone", "--sandbox",
                                        "--resource-path=/docs", "-o", "/out/a.txt", "/docs/a.docx"}));
    // A bare file name has no parent folder, and a leading dash is never read as an option.
    EXPECT_EQ(pandoc_args("-notes.txt", "/out/n.md", "markdown", DocFormat::md),
              (std::vector<std::string>{"-f", "markdown", "-t", "markdown", "--standalone", "--sandbox", "-o",
                                        "/out/n.md", "./-notes.txt"}));
}

// The media folder is passed on as given, and the resource path again comes from the input's
// folder. There is no embedding switch here: the pictures are extracted as files.
TEST(PandocTypstArgs, AlwaysA4WithTheMediaFolder)
{
    EXPECT_EQ(pandoc_typst_args("/docs/a.md", "/w/doc.typ", "/w/media", "markdown"),
              (std::vector<std::string>{"-f", "markdown", "-t", "typst", "--standalone", "--sandbox",
                                        "--extract-media=/w/media", "-V", "papersize=a4", "--resource-path=/docs",
                                        "-o", "/w/doc.typ", "/docs/a.md"}));
}

// A Markdown document with a heading, a table and a picture beside it.
class PandocProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto programs = testing::test_programs();
        // A skip in SetUp also keeps the test body from running, so without the programs these
        // tests are reported as skipped and not as failed.
        if (!programs) GTEST_SKIP() << "RUVO_TEST_PROGRAMS is not set (run through ctest)";
        // Held by pointer because the value is known only after the check above; it lives until
        // the fixture is destroyed, so it covers the whole test body.
        bin_ = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", programs->native());
        // The folder name has a space, so each conversion also proves that such paths get through.
        // The report names the picture without a folder, so the picture must lie beside it.
        dir.write("in folder/pic.png", testing::tiny_png());
        input = dir.write("in folder/report.md",
                          "# Quarterly Report\n\nSales went *up*.\n\n| Region | Total |\n|---|---|\n| North | 42 |\n\n"
                          "![A red square](pic.png)\n");
    }

    // Gives the names of the entries, not their contents, so the ZIP checks show that a part is
    // there and not what it holds.
    std::string zip_listing(const fs::path& file) { return testing::program_output("/usr/bin/unzip", {"-l", file.native()}); }

    ScratchDir dir;
    fs::path input;

private:
    std::unique_ptr<ScopedEnv> bin_;
};

struct TextTarget {
    DocFormat format;
    // What the output must hold, checked on its bytes or on its ZIP listing.
    std::vector<std::string> in_text;
    // Left empty for outputs that are not ZIP packages; the test then stops after the byte search.
    std::vector<std::string> in_zip;
};

// GoogleTest finds this through the namespace of TextTarget, so it has to stay beside the type.
// Failures then show "docx" or "odt" in place of raw bytes.
void PrintTo(const TextTarget& target, std::ostream* out) { *out << doc_format_extension(target.format); }

class PandocToText : public PandocProgram, public ::testing::WithParamInterface<TextTarget> {};

TEST_P(PandocToText, KeepsTheTextTableAndPicture)
{
    const TextTarget& target = GetParam();
    const fs::path output = dir / "out" / ("report." + std::string(doc_format_extension(target.format)));
    // The output folder is made here, apart from the source folder, before Pandoc has to write
    // into it.
    fs::create_directories(output.parent_path());
    run_pandoc(input, output, "markdown", target.format, {});
    const std::string bytes = read_file(output);
    for (const std::string& expected : target.in_text) EXPECT_NE(bytes.find(expected), std::string::npos) << expected;
    if (target.in_zip.empty()) return;
    const std::string listing = zip_listing(output);
    for (const std::string& expected : target.in_zip) EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

// The packages are checked by entry name because their text is compressed. In html the base64
// marker shows that the picture is inside the file, while txt can hold only the words. The
// extension becomes the test's name suffix, so it has to be unique and plain letters or digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, PandocToText,
    ::testing::Values(TextTarget{DocFormat::docx, {}, {"word/document.xml", "word/media/"}},
                      TextTarget{DocFormat::odt, {}, {"content.xml", "Pictures/"}},
                      TextTarget{DocFormat::html, {"Quarterly Report", "North", "data:image/png;base64,"}, {}},
                      TextTarget{DocFormat::epub, {}, {"EPUB/text/ch001.xhtml", "EPUB/media/"}},
                      TextTarget{DocFormat::rtf, {"Quarterly Report", "North", "\\pngblip"}, {}},
                      TextTarget{DocFormat::txt, {"Quarterly Report", "Region", "North", "42"}, {}}),
    [](const auto& info) { return std::string(doc_format_extension(info.param.format)); });

TEST_F(PandocProgram, MarkdownBecomesAnA4PdfThroughTypst)
{
    ScratchDir work;
    // This must come before run_typst, which reads the markup and the pictures that this step
    // leaves in the work folder.
    pandoc_to_typst(input, work / "doc.typ", work / "media", "markdown", {});
    const std::string markup = read_file(work / "doc.typ");
    EXPECT_EQ(markup.find(work.path().native()), std::string::npos) << "the pictures are named relative to the source";
    run_typst(work.path(), work / "doc.typ", work / "doc.pdf", {});

    const std::string info = testing::pdf_info(work / "doc.pdf");
    // A4 is 210 by 297 mm; 210 / 25.4 × 72 gives 595.276 points and 297 / 25.4 × 72 gives 841.89.
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    const std::string text = testing::pdf_text(work / "doc.pdf");
    for (const char* expected : {"Quarterly Report", "North", "42"}) EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The text search cannot tell whether the picture arrived, so the PDF's images are listed and
    // one of 8 by 8 pixels is looked for.
    const std::string images = testing::program_output("/usr/bin/pdfimages", {"-list", (work / "doc.pdf").native()});
    EXPECT_NE(images.find("image       8     8"), std::string::npos) << images;
}

TEST_F(PandocProgram, TheSandboxKeepsFilesOutsideTheNamedFoldersOut)
{
    ScratchDir elsewhere;
    const fs::path secret = elsewhere.write("secret.png", testing::tiny_png());
    // The link itself lies in the allowed folder and only its target is outside, so checking the
    // name alone would let the picture in.
    fs::create_symlink(secret, dir / "in folder" / "link.png");
    const fs::path doc = dir.write("in folder/leak.md", "![a](" + secret.native() + ")\n\n![b](link.png)\n\n![c](../" +
                                                           elsewhere.path().filename().native() + "/secret.png)\n");
    // The conversion has to succeed: a picture that is kept out is left out of the document and
    // does not raise an error.
    run_pandoc(doc, dir / "leak.docx", "markdown", DocFormat::docx, {});
    // An embedded picture would be listed under word/media/, as the docx case above requires for
    // an ordinary one.
    EXPECT_EQ(zip_listing(dir / "leak.docx").find("word/media/"), std::string::npos);
}

// The input is never created. The prefix is the wrapper's, while the file name shows that the
// program's own message was passed on behind it.
TEST_F(PandocProgram, AFailureCarriesPandocsOwnWords)
{
    const std::string error =
        testing::error_text([&] { run_pandoc(dir / "missing.md", dir / "out.html", "markdown", DocFormat::html, {}); });
    EXPECT_TRUE(error.starts_with("Pandoc failed: ")) << error;
    EXPECT_NE(error.find("missing.md"), std::string::npos) << error;
}

}  // namespace
}  // namespace ruvo
