// A PDF whose page tree names itself among its pages: every operation that walks the
// pages says the file is damaged in words, without qpdf's own text (which carries the
// input's full path), writes nothing, and toOffice does not call its text a scan.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

// One page of text, and the tree that holds it listed among its own kids (`kids`).
std::string looping_pdf(const std::string& kids)
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (Quarterly figures, far more than thirty letters) Tj ET";
    return testing::assemble_pdf(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        },
        "%PDF-1.4\n");
}

class PageTreeLoop : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }
};

TEST_F(PageTreeLoop, EveryOperationOnThePagesSaysThePdfIsDamaged)
{
    // LibreOffice is not reached: the text is read first.
    const fs::path soffice = testing::write_script(in.path() / "soffice", "exit 1");
    const std::string damaged = "this PDF is damaged (its page tree loops)";
    const struct {
        json options;
        std::string error;
    } cases[] = {
        {{{"op", "split"}, {"mode", {{"kind", "every"}}}}, damaged},
        {{{"op", "split"}, {"mode", {{"kind", "ranges"}, {"ranges", "1"}}}}, damaged},
        {{{"op", "pages"}, {"pages", {{{"page", 1}, {"rotate", 90}}}}}, damaged},
        {{{"op", "compress"}, {"level", "medium"}}, damaged},
        {{{"op", "redact"}, {"terms", {"Quarterly"}}}, "redaction failed: " + damaged},
        {{{"op", "stamp"}, {"spec", {{"watermark", {{"text", "DRAFT"}}}}}}, "PDF edit failed: " + damaged},
        {{{"op", "toOffice"}, {"format", "txt"}, {"libreofficePath", soffice.string()}}, damaged},
        {{{"op", "toOffice"}, {"format", "docx"}, {"libreofficePath", soffice.string()}}, damaged},
    };
    // The page before the loop, which PDFium reads, and then fails on the next; the loop
    // first, where PDFium finds no page and so no text.
    for (const char* kids : {"3 0 R 2 0 R", "2 0 R 3 0 R"}) {
        const fs::path input = in.write("loop-self.pdf", looping_pdf(kids));
        for (const auto& c : cases) {
            EXPECT_EQ(testing::error_text([&] { run_pdf_job({input}, out.path(), c.options, {}, {}); }), c.error)
                << kids << " " << c.options.dump();
            expect_nothing_left();
        }
    }
}

} // namespace
} // namespace ruvo
