/*
 * Checks the HTML report on the text differences between two PDFs, at two levels. The CompareText
 * tests hand page texts straight to compare_texts_html, where each string is one page, and cut the
 * summary or the body out of the report to compare it exactly. The CompareJob tests go through
 * run_pdf_job with real files and look at the name, the content and the number of reports written.
 */
#include "engines/pdf/compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "support/scratch_dir.h"
#include "text/markup.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using testing::ScratchDir;

// The fixed parts of the report are spelled out here, so a change to its markup or style has to be
// made in these constants as well.
const std::string kHead = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                          "content=\"width=device-width\"><title>Comparison: ";
const std::string kStyle =
    "</title><style>body{font:15px/1.5 system-ui,sans-serif;max-width:900px;margin:32px auto;padding:0 "
    "16px;color:#141210}h1{font-size:24px}h2{font-size:17px;margin:28px 0 8px}small{color:#666;font-weight:400}"
    ".diff{border:1px solid #ddd;border-radius:8px;padding:8px 12px}.diff p{margin:2px 0;white-space:pre-wrap;"
    "word-break:break-word}.add{background:#e6f6ea;color:#14532d}.del{background:#fdeaea;color:#7f1d1d;"
    "text-decoration:line-through}.fold{color:#999}.legend span{padding:2px 8px;border-radius:4px;margin-right:8px}"
    "</style></head><body><h1>";
// Also the mark at which body_of stops, so the footer has to begin with exactly this text.
const std::string kFooterStart =
    "<p style=\"color:#666;margin-top:32px\">Compares the text only (not pictures or layout). ";

// The report's body: what lies between the legend and the footer.
std::string body_of(const std::string& html)
{
    // The search for the closing tag starts at the legend, because the summary paragraph before it
    // has one too. The 4 skips "</p>" itself. Both marks must be in the report for the cut to make
    // sense.
    const std::size_t legend = html.find("<p class=\"legend\">");
    const std::size_t start = html.find("</p>", legend) + 4;
    return html.substr(start, html.find(kFooterStart) - start);
}

std::string summary_of(const std::string& html)
{
    // The summary is the paragraph right after the heading; 8 is the length of "</h1><p>".
    const std::size_t start = html.find("</h1><p>") + 8;
    return html.substr(start, html.find("</p>", start) - start);
}

std::string numbered(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(CompareText, LinesAreTrimmedAndBlankLinesDropped)
{
    // Carriage returns and the em space (e2 80 83) count as white space, so the line holding only
    // an em space is dropped. The last line needs no newline to be kept.
    EXPECT_EQ(text_lines("  one \r\n\r\n\ttwo\n \xE2\x80\x83 \nthree"), (Lines{"one", "two", "three"}));
    EXPECT_EQ(text_lines(""), Lines{});
    // Text that already looks escaped is escaped again, so the reader sees exactly what the
    // document says.
    EXPECT_EQ(markup_text("a<b & c>\"d\" &amp;"), "a&lt;b &amp; c&gt;&quot;d&quot; &amp;amp;");
}

TEST(CompareText, IdenticalFilesGiveTheSameReportByteForByte)
{
    // The two texts differ only in indentation and a blank line, neither of which counts.
    const std::string html = compare_texts_html("x", "y", {"Alpha\nBeta"}, {"  Alpha\n\nBeta  "});
    const std::string expected = kHead + "x vs y" + kStyle +
                                 "x \xE2\x86\x92 y</h1><p>The text of the two files is the same.</p>"
                                 "<p class=\"legend\"><span class=\"del\">\xE2\x88\x92 only in x</span>"
                                 "<span class=\"add\">+ only in y</span></p>" +
                                 kFooterStart;
    // Compared up to the start of the footer, whose remaining wording is left open; the next check
    // covers only the closing tags.
    EXPECT_EQ(html.substr(0, expected.size()), expected);
    EXPECT_TRUE(html.ends_with("</p></body></html>"));
    EXPECT_EQ(summary_of(compare_texts_html("x", "y", {}, {})), "The text of the two files is the same.");
}

TEST(CompareText, AChangedLineShowsItsNeighboursBetweenFolds)
{
    const std::string first = numbered(1, 20);
    std::string second = first;
    second.replace(second.find("line 10\n"), 8, "line ten\n");
    const std::string html = compare_texts_html("a", "b", {first}, {second});
    EXPECT_EQ(summary_of(html), "1 page(s) differ: 1 line(s) added, 1 line(s) removed.");
    EXPECT_EQ(body_of(html), "<section><h2>Page 1 <small>+1 \xE2\x88\x92"
                             "1</small></h2><div class=\"diff\">"
                             "<p class=\"fold\">\xE2\x80\xA6</p><p>line 8</p><p>line 9</p>"
                             "<p class=\"del\">\xE2\x88\x92 line 10</p><p class=\"add\">+ line ten</p>"
                             "<p>line 11</p><p>line 12</p><p class=\"fold\">\xE2\x80\xA6</p></div></section>");
}

TEST(CompareText, PagesOnOneSideOnlyAndTotalsOverPages)
{
    // Page 1 is equal and gets no section, but the others keep their real page numbers. The second
    // file has no page 3, so both lines there count as removed: 1 + 2 = 3 in all.
    const std::string html =
        compare_texts_html("a", "b", {"same", "old <b> & more", "gone\nalso gone"}, {"same", "new"});
    EXPECT_EQ(summary_of(html), "2 page(s) differ: 1 line(s) added, 3 line(s) removed.");
    EXPECT_EQ(body_of(html),
              "<section><h2>Page 2 <small>+1 \xE2\x88\x92"
              "1</small></h2><div class=\"diff\">"
              "<p class=\"del\">\xE2\x88\x92 old &lt;b&gt; &amp; more</p><p class=\"add\">+ new</p></div></section>"
              "<section><h2>Page 3 (only in the first file) <small>+0 \xE2\x88\x92"
              "2</small></h2>"
              "<div class=\"diff\"><p class=\"del\">\xE2\x88\x92 gone</p><p class=\"del\">\xE2\x88\x92 also gone</p>"
              "</div></section>");
    // The other way round, a page found only in the second file counts as added.
    const std::string reverse = compare_texts_html("a", "b", {}, {"fresh"});
    EXPECT_NE(reverse.find("<h2>Page 1 (only in the second file) <small>+1 \xE2\x88\x92"
                           "0</small>"),
              std::string::npos);
    // Names are escaped everywhere they appear.
    const std::string named = compare_texts_html("say \"hi\"", "a&b", {}, {});
    EXPECT_NE(named.find("<title>Comparison: say &quot;hi&quot; vs a&amp;b</title>"), std::string::npos);
    EXPECT_NE(named.find("only in say &quot;hi&quot;</span>"), std::string::npos);
}

TEST(CompareText, LinesPastTheLimitAreNotCalledTheSame)
{
    const std::string first = numbered(1, 3001);
    std::string second = first;
    second.replace(second.find("line 3001\n"), 10, "line 3001 changed\n");
    const std::string html = compare_texts_html("a", "b", {first}, {second});
    EXPECT_EQ(body_of(html), "");
    EXPECT_EQ(summary_of(html), "No differences were found in the lines compared. Only the first 3000 lines of page 1 "
                                "were compared; the lines after them were not checked.");
    // Differences inside the limit are still counted as usual, with the same note.
    EXPECT_EQ(summary_of(compare_texts_html("a", "b", {first}, {"line 2"})),
              "1 page(s) differ: 0 line(s) added, 2999 line(s) removed. Only the first 3000 lines of page 1 were "
              "compared; the lines after them were not checked.");
    // Every page cut short is named, and only those.
    EXPECT_EQ(summary_of(compare_texts_html("a", "b", {first, "short", first, first}, {})),
              "4 page(s) differ: 0 line(s) added, 9001 line(s) removed. Only the first 3000 lines of page 1, 3 and 4 "
              "were compared; the lines after them were not checked.");
}

// Inputs and reports have separate folders, so the listing of `out` shows only what the jobs
// wrote.
class CompareJob : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }

    ScratchDir in;
    ScratchDir out;
};

TEST_F(CompareJob, TwoPdfsGiveOneReportNamedAfterBoth)
{
    const fs::path x = in.write("x.pdf", testing::lines_pdf({{"Intro", "The price is 10", "Outro"}}));
    const fs::path y = in.write("y.pdf", testing::lines_pdf({{"Intro", "The price is 12", "Outro"}}));
    const nlohmann::json options = {{"op", "compare"}};
    // The report is named after both files without their extensions, first input first.
    EXPECT_EQ(run_pdf_job({x, y}, out.path(), options, {}, {}),
              (std::vector<fs::path>{out / "x vs y (comparison).html"}));
    const std::string html = testing::read_file(out / "x vs y (comparison).html");
    EXPECT_EQ(summary_of(html), "1 page(s) differ: 1 line(s) added, 1 line(s) removed.");
    EXPECT_NE(html.find("<p class=\"del\">\xE2\x88\x92 The price is 10</p><p class=\"add\">+ The price is 12</p>"),
              std::string::npos);

    // The same file may be given twice, and still produces a report.
    EXPECT_EQ(run_pdf_job({x, x}, out.path(), options, {}, {}),
              (std::vector<fs::path>{out / "x vs x (comparison).html"}));
    EXPECT_EQ(summary_of(testing::read_file(out / "x vs x (comparison).html")),
              "The text of the two files is the same.");

    const fs::path notes = in.write("notes.pdf", "not a PDF");
    EXPECT_THROW(run_pdf_job({x, notes}, out.path(), options, {}, {}), EngineError);
    // The failed job added nothing: the folder holds just the two earlier reports.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"x vs x (comparison).html", "x vs y (comparison).html"}));
}

} // namespace
} // namespace ruvo
