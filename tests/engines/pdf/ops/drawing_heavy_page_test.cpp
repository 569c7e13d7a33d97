// A chart of 25,000 points as a plotting library writes it: PDFium takes a hundred
// megabytes or more to read the drawing, while its text is a title and axis labels.
// Every reader of page text reads it like any other page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text/page_text.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kChart = fs::path(RUVO_TEST_FIXTURES_DIR) / "pdf" / "chart-scatter-25000-points.pdf";

class DrawingHeavyPage : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }
};

TEST_F(DrawingHeavyPage, ItsTextIsReadLikeAnyPagesText)
{
    const std::vector<std::string> texts = page_texts(kChart);
    ASSERT_EQ(texts.size(), 1U);
    EXPECT_NE(texts[0].find("Measurements of sample CONFIDENTIAL-7"), std::string::npos) << texts[0];
    EXPECT_GT(page_chars(kChart).at(0).size(), 60U);
}

TEST_F(DrawingHeavyPage, RedactionComparisonAndTablesToSheetsWorkOnIt)
{
    const std::vector<fs::path> redacted =
        run_pdf_job({kChart}, out.path(), {{"op", "redact"}, {"terms", {"CONFIDENTIAL-7"}}}, {}, {});
    ASSERT_EQ(redacted.size(), 1U);
    testing::checked_tool("qpdf", {"--check", redacted[0].string()});
    const std::string text = testing::checked_tool("pdftotext", {redacted[0].string(), "-"});
    EXPECT_EQ(text.find("CONFIDENTIAL"), std::string::npos) << text;

    const std::vector<fs::path> compared = run_pdf_job({kChart, kChart}, out.path(), {{"op", "compare"}}, {}, {});
    ASSERT_EQ(compared.size(), 1U);
    EXPECT_NE(testing::read_file(compared[0]).find("The text of the two files is the same."), std::string::npos);

    const std::vector<fs::path> sheet =
        run_pdf_job({kChart}, out.path(), {{"op", "toSheet"}, {"format", "xlsx"}}, {}, {});
    ASSERT_EQ(sheet.size(), 1U);
    EXPECT_EQ(sheet[0].extension(), ".xlsx");
}

} // namespace
} // namespace ruvo
