/*
 * Checks the way from spreadsheet rows to a finished PDF on two levels. The plain tests compare
 * generated markup, argument lists and file contents as exact strings, so they need no engine. The
 * TypstProgram tests write markup into a scratch folder, run the real program on it and judge the
 * PDF by its page info, text or metadata. The same two-sheet table serves both levels: once
 * against its expected source, once compiled. The last test hides the engine and checks the error
 * text.
 */
#include "engines/programs/typst.h"

#include <gtest/gtest.h>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/pandoc.h"
#include "engines/programs/program_folder_test.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "fs/text_file.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;

// The opening sheets_to_typst puts before the sheets. The expected strings below are built on it,
// so a change of page or font settings is followed here once; with no sheets it is the whole
// output.
const std::string set_up =
    "#set page(paper: \"a4\", flipped: true, margin: 1.2cm)\n"
    "#set text(size: 8pt, font: (\"Arial\", \"DejaVu Sans\", \"Noto Sans Ethiopic\", \"Abyssinica SIL\", \"Nyala\", "
    "\"Ebrima\"))\n";

// Two sheets: one ragged, one without rows.
const std::vector<TypstTable> two_sheets = {
    {"Q1", {{"a", "1"}, {"b"}, {}}},
    {"Q2 \"final\"", {}},
};

// Rows are padded to the widest one: Q1 has two columns, so the row with only "b" gains one empty
// cell and the empty row gains two. Q2 has no rows, yet still asks for one column. The page break
// stands between the sheets, with none after the last.
const std::string two_sheets_source = set_up + "#heading(level: 2, \"Q1\")\n"
                                               "#table(columns: 2, inset: 4pt, stroke: 0.4pt + gray,\n"
                                               "\"a\", \"1\", \n"
                                               "\"b\", \"\", \n"
                                               "\"\", \"\", \n"
                                               ")\n"
                                               "#pagebreak()\n"
                                               "#heading(level: 2, \"Q2 \\\"final\\\"\")\n"
                                               "#table(columns: 1, inset: 4pt, stroke: 0.4pt + gray,\n"
                                               ")\n";

TEST(TypstString, EscapesBackslashQuoteAndLineBreaks)
{
    // The pair "\r\n" and a lone "\r" each become one \n, so the fifth text ends up with three.
    // Tabs and markup signs such as # and $ stay as they are, since they mean nothing inside a
    // Typst string. The last case pins the order of escaping: doing quotes before backslashes
    // would double the backslash just added for the quote.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir", "\"C:\\\\dir\""},
        {"one\r\ntwo\nthree\r", "\"one\\ntwo\\nthree\""},
        {"tab\there #emph[x] $y$", "\"tab\there #emph[x] $y$\""},
        {"\\\"", "\"\\\\\\\"\""},
    };
    for (const auto& [text, literal] : cases)
        EXPECT_EQ(typst_string(text), literal) << text;
}

TEST(SheetsToTypst, SetsEachSheetAsATable)
{
    EXPECT_EQ(sheets_to_typst({}), set_up);
    EXPECT_EQ(sheets_to_typst(two_sheets), two_sheets_source);
    // A single sheet gets no heading; a sheet whose rows are all empty has one column.
    EXPECT_EQ(sheets_to_typst({{"Only", {{"a", "1"}, {"b"}}}}),
              set_up + "#table(columns: 2, inset: 4pt, stroke: 0.4pt + gray,\n\"a\", \"1\", \n\"b\", \"\", \n)\n");
    // The number of rows survives even when they hold nothing: two empty rows at one column give
    // two empty cells.
    EXPECT_EQ(sheets_to_typst({{"Blank", {{}, {}}}}),
              set_up + "#table(columns: 1, inset: 4pt, stroke: 0.4pt + gray,\n\"\", \n\"\", \n)\n");
}

TEST(TypstCompileArgs, RootThenSourceThenResult)
{
    // The order matters to the PDF/A test below, which inserts an option at index 1 and relies on
    // "compile" being first.
    EXPECT_EQ(typst_compile_args("/w/sheet.typ", "/w/sheet.pdf", "/w"),
              (std::vector<std::string>{"compile", "--root", "/w", "/w/sheet.typ", "/w/sheet.pdf"}));
}

TEST(WriteTextFile, CreatesTruncatesAndReportsTheSystemError)
{
    ScratchDir dir;
    write_text_file(dir / "a.typ", "a longer first text");
    // The second text is shorter than the first, so bytes left over from the first would show up
    // here.
    write_text_file(dir / "a.typ", "é short");
    EXPECT_EQ(read_file(dir / "a.typ"), "é short");
    // The parent folder does not exist and is not created on the way; error 2 is the system's "no
    // such file or directory".
    const auto error = error_text([&] { write_text_file(dir / "missing" / "a.typ", "x"); });
    EXPECT_TRUE(error.ends_with("(os error 2)")) << error;
}

TEST(ReadTextFile, ReadsEveryByteAndReportsTheSystemError)
{
    ScratchDir dir;
    // Longer than one read, with a NUL and bytes that are not UTF-8 on the way.
    std::string text(200000, 'x');
    // The explicit length of 4 is needed: built from the bare literal, the string would end at the
    // leading NUL and be empty. Four bytes replace four, so the length stays 200000.
    text.replace(70000, 4, std::string("\0\xFF\xC3\xA9", 4));
    write_text_file(dir / "long.typ", text);
    EXPECT_EQ(read_text_file(dir / "long.typ"), text);
    EXPECT_EQ(read_text_file(dir.write("empty.typ", "")), "");
    const auto error = error_text([&] { read_text_file(dir / "missing.typ"); });
    EXPECT_TRUE(error.ends_with("(os error 2)")) << error;
}

TEST(RelativeMediaPaths, RewritesOnlyLiteralsThatStartWithTheMediaFolder)
{
    const std::string markup =
        "#image(\"/tmp/w 1/media/a.png\")\n#image(\"/tmp/w 1/media/b/c.png\", alt: \"/tmp/w 1/media\")\n"
        "#image(\"/elsewhere/media/a.png\")\n";
    // The alt text equals the media folder but has no slash and file name after it, so it stays.
    // The third path contains "media" but starts elsewhere, so it stays too.
    EXPECT_EQ(relative_media_paths(markup, "/tmp/w 1/doc.typ", "/tmp/w 1/media"),
              "#image(\"media/a.png\")\n#image(\"media/b/c.png\", alt: \"/tmp/w 1/media\")\n"
              "#image(\"/elsewhere/media/a.png\")\n");
    // A media folder outside the markup's folder cannot be named relative to it.
    EXPECT_EQ(relative_media_paths(markup, "/tmp/w 1/sub/doc.typ", "/tmp/w 1/media"), markup);
}

// Each test gets its own work folder, which is also the Typst root, so sources and results lie
// inside what the program may read.
class TypstProgram : public testing::ProgramFolderTest
{
  protected:
    ScratchDir work;
};

TEST_F(TypstProgram, TwoSheetsBecomeLandscapeA4Pages)
{
    write_text_file(work / "sheet.typ", sheets_to_typst(two_sheets));
    run_typst(work.path(), work / "sheet.typ", work / "sheet.pdf", {});
    const std::string info = testing::pdf_info(work / "sheet.pdf");
    // A4 is 210 by 297 mm, or 595.276 by 841.89 points; the larger number comes first because the
    // page is flipped. The two pages come from the single page break between the sheets.
    EXPECT_NE(info.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    const std::string text = testing::pdf_text(work / "sheet.pdf");
    for (const char* expected : {"Q1", "Q2 \"final\""})
        EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(TypstProgram, CompilesPdfA2bForTheToolkit)
{
    write_text_file(work / "a.typ", "#set document(title: \"Archive\")\nKept for the long term.\n");
    auto args = typst_compile_args(work / "a.typ", work / "a.pdf", work.path());
    // The option has to follow the subcommand and leave the source and result paths last. The test
    // therefore runs the edited argument list itself instead of calling run_typst.
    args.insert(args.begin() + 1, {"--pdf-standard", "a-2b"});
    run_with_limit(program_command("typst", args), "Typst", 600s, {});
    // The metadata names the standard in two fields: part 2 and conformance B together mean
    // PDF/A-2b.
    const std::string meta = testing::program_output("/usr/bin/pdfinfo", {"-meta", (work / "a.pdf").native()});
    EXPECT_NE(meta.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << meta;
    EXPECT_NE(meta.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << meta;
}

TEST_F(TypstProgram, ErrorsAndFilesOutsideTheRootFail)
{
    write_text_file(work / "bad.typ", "#image(\"missing.png\")\n");
    const std::string error = error_text([&] { run_typst(work.path(), work / "bad.typ", work / "bad.pdf", {}); });
    EXPECT_TRUE(error.starts_with("Typst failed: error: file not found")) << error;
    EXPECT_FALSE(fs::exists(work / "bad.pdf"));

    ScratchDir outside;
    outside.write("secret.txt", "secret");
    write_text_file(work / "read.typ", "#read(\"" + (outside / "secret.txt").native() + "\")\n#read(\"../" +
                                           (outside / "secret.txt").filename().native() + "\")\n");
    // Only the start of the message is compared, so the test depends neither on which of the two
    // reads fails first nor on Typst's wording.
    EXPECT_TRUE(error_text([&] {
                    run_typst(work.path(), work / "read.typ", work / "read.pdf", {});
                }).starts_with("Typst failed"));
}

TEST_F(TypstProgram, AProjectHoldingTheFolderOfStagedRunsIsStagedWithoutIt)
{
    // The user's data folder, where the staged runs live, lies inside the project.
    const ScopedEnv data_home("XDG_DATA_HOME", (work / "data").native());
    // The variable must be set before the service is asked, because a folder chosen earlier stays
    // for the whole process; the test is skipped in that case. Searching backwards from position 0
    // asks whether the path starts with the work folder.
    const fs::path runs = ProgramService::typst().staging_folder();
    if (runs.native().rfind(work.path().native(), 0) != 0)
        GTEST_SKIP() << "the Typst service chose its staging folder earlier in this process";
    write_text_file(work / "notes.typ", "Notes kept beside the program's data.\n");
    run_typst(work.path(), work / "notes.typ", work / "notes.pdf", {});
    EXPECT_NE(testing::pdf_text(work / "notes.pdf").find("Notes kept beside"), std::string::npos);
}

TEST(RunTypst, NamesTheMissingEngine)
{
    // Both places a program could be found in point to an empty folder, so an installed Typst
    // cannot interfere. The source a.typ is never written either: the missing engine must be what
    // gets reported.
    ScratchDir empty;
    ScopedEnv bin("RUVO_BIN_DIR", empty.path());
    ScopedEnv path("PATH", empty.path());
    EXPECT_EQ(error_text([&] { run_typst(empty.path(), empty / "a.typ", empty / "a.pdf", {}); }),
              engine_missing_message("typst"));
}

} // namespace
} // namespace ruvo
