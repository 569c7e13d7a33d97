// How a LibreOffice conversion is handed to the warm worker, without LibreOffice.
#include <gtest/gtest.h>

#include "engines/programs/office_worker.h"

namespace ruvo
{
namespace
{

TEST(OfficeConversion, NamesTheFiltersSofficeWouldUseOrDeclines)
{
    struct Case {
        std::string target;
        std::optional<std::string> import_filter;
        bool warm;
        std::string format, import_name, import_options, export_filter;
    };
    const Case cases[] = {
        // The kit picks the export filter by the document's kind.
        {"pdf", std::nullopt, true, "pdf", "", "", ""},
        // A PDF read by Writer, to the document formats.
        {"docx:MS Word 2007 XML", "writer_pdf_import", true, "docx", "writer_pdf_import", "", "MS Word 2007 XML"},
        {"odt", "writer_pdf_import", true, "odt", "writer_pdf_import", "", "writer8"},
        {"rtf", "writer_pdf_import", true, "rtf", "writer_pdf_import", "", "Rich Text Format"},
        // A CSV file read by Calc in its dialect; the options keep their own colons and commas.
        {"pdf", "Text - txt - csv (StarCalc):59,34,76,1", true, "pdf", "Text - txt - csv (StarCalc)", "59,34,76,1",
         "calc_pdf_Export"},
        // What the worker could not make as soffice does is left to the per-file run.
        {"docx:MS Word 2007 XML", std::nullopt, false},
        {"xlsx", "writer_pdf_import", false},
        {"pdf", "some_other_import", false},
        {"pdf:writer_pdf_Export:{\"x\":1}", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " / " + c.import_filter.value_or("-"));
        const auto conversion = office_conversion("/in/a.file", "/work/out/a.x", c.target, c.import_filter);
        ASSERT_EQ(conversion.has_value(), c.warm);
        if (!conversion) continue;
        EXPECT_EQ(conversion->input, "/in/a.file");
        EXPECT_EQ(conversion->output, "/work/out/a.x");
        EXPECT_EQ(conversion->format, c.format);
        EXPECT_EQ(conversion->import_filter, c.import_name);
        EXPECT_EQ(conversion->import_options, c.import_options);
        EXPECT_EQ(conversion->export_filter, c.export_filter);
    }
}

TEST(OfficeWorkerCommand, GivesTheWorkerItsOfficeProfileAndTemporaryFolder)
{
    const ChildCommand command = office_worker_command(
        {"/app/ruvo-office-worker", "/usr/lib/libreoffice/program", "/data/ruvotools/libreoffice-profile-warm1"},
        "/tmp/ruvo-work-1 x");
    EXPECT_EQ(command.program, "/app/ruvo-office-worker");
    EXPECT_EQ(command.args, (std::vector<std::string>{"--program-dir", "/usr/lib/libreoffice/program", "--profile",
                                                      "file:///data/ruvotools/libreoffice-profile-warm1", "--temp",
                                                      "/tmp/ruvo-work-1 x"}));
}

} // namespace
} // namespace ruvo
