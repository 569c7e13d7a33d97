/*
 * Checks how a source document becomes the one string that the AI features work on, using files
 * written to a scratch folder. Text and Markdown files are decoded straight from their bytes, and
 * other extensions are read as PDFs. Only the PDF test therefore calls use_test_programs() before
 * reading. Refusals are compared as whole messages, and an empty error_text() means that nothing
 * was thrown.
 */
#include "engines/pdf/ai/source_text.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::ScratchDir;

TEST(AiSourceText, TextAndMarkdownFilesAreReadAsUtf8WhateverTheCaseOfTheirExtension)
{
    ScratchDir dir;
    const std::string bytes = "# Notes\n\ncaf\xc3\xa9 \xff\xfe end\n";
    // Valid bytes pass unchanged, while \xff and \xfe each become a replacement character of their
    // own (ef bf bd), so two bad bytes give two marks.
    const std::string text = "# Notes\n\ncaf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd end\n";
    for (const char* name : {"REPORT.TXT", "notes.md", "Notes.Md", "plain.txt"})
        EXPECT_EQ(ai_source_text(dir.write(name, bytes), {}), text) << name;
}

TEST(AiSourceText, ATextFileTooLargeToHoldFewEnoughCharactersIsRefusedUnread)
{
    ScratchDir dir;
    // 600,000 characters of four bytes each are read; one byte more cannot be within the limit.
    const std::string widest = "\xf0\x9f\x98\x80";
    std::string text;
    for (int i = 0; i < 600'000; ++i)
        text += widest;
    // Sizes are in bytes: 600,000 × 4 = 2,400,000 come back whole.
    EXPECT_EQ(ai_source_text(dir.write("wide.txt", text), {}).size(), text.size());
    EXPECT_EQ(error_text([&] { ai_source_text(dir.write("big.txt", text + "a"), {}); }),
              "Unsupported or damaged file: this document is too long for the on-device AI (up to about 300 pages)");
}

TEST(AiSourceText, AnUnreadableTextFileIsAnIoError)
{
    ScratchDir dir;
    try {
        ai_source_text(dir / "missing.txt", {});
        // Without this line a call that throws nothing would let the test pass.
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io) << error.what();
    }
}

TEST(AiSourceText, APdfGivesItsPageTextsWithABlankLineBetweenPages)
{
    testing::use_test_programs();
    ScratchDir dir;
    const auto pdf =
        dir.write("three.pdf", testing::make_pdf({{612, 792, "One"}, {612, 792, ""}, {612, 792, "Three"}}));
    // The empty second page still takes its place: "One", two newlines, nothing, two newlines,
    // "Three".
    EXPECT_EQ(ai_source_text(pdf, {}), "One\n\n\n\nThree");
    // Any extension other than the two text ones is read as a PDF.
    const auto named_txt_but_pdf = dir.write("scan.txt.pdf", testing::make_pdf({{612, 792, "Only"}}));
    EXPECT_EQ(ai_source_text(named_txt_but_pdf, {}), "Only");
    EXPECT_NE(error_text([&] { ai_source_text(dir.write("notes.rtf", "not a pdf"), {}); }), "");
}

} // namespace
} // namespace ruvo
