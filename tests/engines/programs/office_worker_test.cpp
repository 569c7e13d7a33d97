// How a LibreOffice conversion is handed to the warm worker, without LibreOffice.
#include <gtest/gtest.h>

#include "engines/programs/office_worker.h"
#include "platform/sandbox.h"

namespace ruvo
{
namespace
{

TEST(OfficeConversion, NamesTheFiltersSofficeWouldUseOrDeclines)
{
    struct Case {
        std::string input, target;
        std::optional<std::string> import_filter;
        bool warm;
        std::string format{}, import_name{}, import_options{}, export_filter{};
    };
    const Case cases[] = {
        // The kit picks the export filter by the document's kind.
        {"/in/a.file", "pdf", std::nullopt, true, "pdf", "", "", ""},
        // A PDF read by Writer, to the document formats.
        {"/in/a.file", "docx:MS Word 2007 XML", "writer_pdf_import", true, "docx", "writer_pdf_import", "",
         "MS Word 2007 XML"},
        {"/in/a.file", "odt", "writer_pdf_import", true, "odt", "writer_pdf_import", "", "writer8"},
        {"/in/a.file", "rtf", "writer_pdf_import", true, "rtf", "writer_pdf_import", "", "Rich Text Format"},
        // A CSV file read by Calc in its dialect; the options keep their own colons and commas.
        {"/in/a.file", "pdf", "Text - txt - csv (StarCalc):59,34,76,1", true, "pdf", "Text - txt - csv (StarCalc)",
         "59,34,76,1", "calc_pdf_Export"},
        // Workbooks are loaded with their filter named, whatever the case of the extension.
        {"/in/a.XLSX", "pdf", std::nullopt, true, "pdf", "Calc MS Excel 2007 XML", "", "calc_pdf_Export"},
        {"/in/a.ods", "pdf", std::nullopt, true, "pdf", "calc8", "", "calc_pdf_Export"},
        // What the worker could not make as soffice does is left to the per-file run.
        {"/in/a.file", "docx:MS Word 2007 XML", std::nullopt, false},
        {"/in/a.file", "xlsx", "writer_pdf_import", false},
        {"/in/a.file", "pdf", "some_other_import", false},
        {"/in/a.file", "pdf:writer_pdf_Export:{\"x\":1}", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " / " + c.import_filter.value_or("-"));
        const auto conversion = office_conversion(c.input, "/work/out/a.x", c.target, c.import_filter);
        ASSERT_EQ(conversion.has_value(), c.warm);
        if (!conversion) continue;
        EXPECT_EQ(conversion->input, c.input);
        EXPECT_EQ(conversion->output, "/work/out/a.x");
        EXPECT_EQ(conversion->format, c.format);
        EXPECT_EQ(conversion->import_filter, c.import_name);
        EXPECT_EQ(conversion->import_options, c.import_options);
        EXPECT_EQ(conversion->export_filter, c.export_filter);
    }
}

TEST(OfficeWorkerCommand, GivesTheWorkerItsOfficeProfileAndTemporaryFolderInASandbox)
{
    const ChildCommand command = office_worker_command(
        {"/app/ruvo-office-worker", "/usr/lib/libreoffice/program", "/data/ruvotools/libreoffice-profile-warm1"},
        "/tmp/ruvo-work-1 x", "/tmp/ruvo-work-1 x/documents");
    const std::vector<std::string> worker_args{"--program-dir", "/usr/lib/libreoffice/program",
                                               "--profile",     "file:///data/ruvotools/libreoffice-profile-warm1",
                                               "--temp",        "/tmp/ruvo-work-1 x"};
    if (!sandbox_available()) {
        EXPECT_EQ(command.program, "/app/ruvo-office-worker");
        EXPECT_EQ(command.args, worker_args);
        return;
    }
    const auto& args = command.args;
    ASSERT_GT(args.size(), worker_args.size() + 2);
    EXPECT_TRUE(std::equal(worker_args.rbegin(), worker_args.rend(), args.rbegin())) << ::testing::PrintToString(args);
    EXPECT_EQ(args[args.size() - worker_args.size() - 1], "/app/ruvo-office-worker");
    EXPECT_NE(std::find(args.begin(), args.end(), "--unshare-net"), args.end());
    // The documents folder is what the worker sees as the sandbox's input folder.
    const auto documents = std::find(args.begin(), args.end(), "/tmp/ruvo-work-1 x/documents");
    ASSERT_NE(documents, args.end());
    EXPECT_EQ(*(documents + 1), sandbox_input_folder.native());
}

TEST(OfficeWorkerCommand, HandsTheWorkerItsMemoryLimitWhenItHasOne)
{
    const ChildCommand command = office_worker_command(
        {"/app/ruvo-office-worker", "/usr/lib/libreoffice/program", "/data/profile-warm0", std::uint64_t{3} << 30},
        "/tmp/ruvo-work-2", "/tmp/ruvo-work-2/documents");
    ASSERT_GE(command.args.size(), 2u);
    EXPECT_EQ(command.args[command.args.size() - 2], "--memory-limit");
    EXPECT_EQ(command.args.back(), "3221225472");
}

} // namespace
} // namespace ruvo
