// LibreOffice itself: each run costs seconds, so the suites are few and share their fixtures.
#include <gtest/gtest.h>

#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/docs/docs_job.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_suite.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "platform/folders.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::LibreOfficeSuite;

class LibreOfficeDocx : public LibreOfficeSuite
{
  protected:
    static void SetUpTestSuite()
    {
        LibreOfficeSuite::SetUpTestSuite();
        if (!soffice) return;
        // The DOCX is LibreOffice's own, made from a short text.
        const fs::path text = dir->write("fixture/letter.txt", "Dear reader, the quarterly numbers are in.\n");
        const ChildCommand command{*soffice, soffice_args(text, *dir / "fixture",
                                                          libreoffice_profile_dir(data_home(), dir->path()),
                                                          "docx:MS Word 2007 XML", std::nullopt)};
        run_with_limit(command, "LibreOffice", 600s, {});
        docx = *dir / "fixture" / "letter.docx";
    }

    static inline fs::path docx;
};

TEST_F(LibreOfficeDocx, BecomesAPdfWithItsTextAndLeavesNoProcess)
{
    ASSERT_TRUE(fs::exists(docx));
    const fs::path out = *dir / "out";
    fs::create_directories(out);
    TempFile temp = new_temp_output(out);
    {
        const WorkDir work;
        libreoffice_to_pdf(*soffice, docx, temp.path(), work.path(), {});
    }
    const fs::path pdf = persist_unique_name(std::move(temp), out, "letter", "pdf");
    EXPECT_NE(testing::pdf_text(pdf).find("the quarterly numbers are in"), std::string::npos);
    expect_nothing_left();
}

// An output folder on a small disk file system with room for half of the PDF: the copy
// over from the work folder fails in words, and is not taken for a whole one.
TEST_F(LibreOfficeDocx, APdfThatDoesNotFitSaysThereIsNotEnoughSpace)
{
    // Pages of words that do not repeat, so that the PDF is hundreds of kilobytes.
    std::string words;
    std::uint32_t state = 5;
    for (int line = 0; line < 4000; ++line) {
        for (int word = 0; word < 12; ++word) {
            for (int letter = 0; letter < 6; ++letter) {
                state = state * 1103515245U + 12345U;
                words += static_cast<char>('a' + (state >> 24) % 26);
            }
            words += ' ';
        }
        words += '\n';
    }
    const fs::path text = dir->write("long/words.txt", words);
    const WorkDir made;
    const fs::path docx_of_words = run_soffice(*soffice, text, made.path(), "docx:MS Word 2007 XML", std::nullopt, {});
    std::uintmax_t whole = 0;
    {
        const WorkDir work;
        const fs::path pdf = work.path() / "words.pdf";
        libreoffice_to_pdf(*soffice, docx_of_words, pdf, work.path(), {});
        whole = fs::file_size(pdf);
    }
    ASSERT_GT(whole, std::uintmax_t{200} << 10);

    const fs::path out = *dir / "full";
    fs::create_directories(out);
    const testing::SmallDisk disk(out, *dir / "full.img", std::uint64_t{4} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    disk.fill_leaving(whole / 2);
    TempFile temp = new_temp_output(out);
    try {
        const WorkDir work;
        libreoffice_to_pdf(*soffice, docx_of_words, temp.path(), work.path(), {});
        ADD_FAILURE() << "the PDF was written, " << fs::file_size(temp.path()) << " of " << whole << " bytes";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "There is not enough space in the output folder");
    }
}

// soffice run on its own (as when no warm LibreOffice can be kept) converts a document
// whose name leaves no room for a longer extension: it sees the document under a short name.
TEST_F(LibreOfficeDocx, ANameAtTheFileSystemsLimitConvertsToALongerExtension)
{
    const fs::path input = *dir / "long" / (std::string(251, 'n') + ".txt");
    fs::create_directories(input.parent_path());
    fs::copy_file(*dir / "fixture" / "letter.txt", input);
    const WorkDir work;
    const fs::path produced = run_soffice(*soffice, input, work.path(), "docx:MS Word 2007 XML", std::nullopt, {});
    ASSERT_TRUE(fs::is_regular_file(produced)) << produced;
    EXPECT_LT(produced.filename().native().size(), 32u);
    const std::string xml = testing::program_output("/usr/bin/unzip", {"-p", produced.native(), "word/document.xml"});
    EXPECT_NE(xml.find("the quarterly numbers are in"), std::string::npos);
}

// A CSV file to PDF through LibreOffice keeps its characters and is split at its
// own separator. pdftotext sets the cells of a row apart with spaces, so a
// separator that shows in the text means the row was read as one cell.
TEST_F(LibreOfficeSuite, CsvFilesBecomePdfsInTheirOwnCharacterSetAndSeparator)
{
    struct Case {
        std::string name, bytes;
        char separator;
    };
    const Case cases[] = {
        {"comma.csv", "Östra,Preis €,Zürich\nx,y,z\n", ','},
        {"semicolon.csv", "\xEF\xBB\xBFÖstra;Preis €;Zürich\nx;y;z\n", ';'},
        {"tabs.csv", "Östra\tPreis €\tZürich\r\n", '\t'},
        {"table.tsv", "Östra\tPreis €\tZürich\n", '\t'},
        {"latin1.csv", "\xD6stra;Z\xFCrich\n", ';'}, // not UTF-8: read as Latin-1
    };
    const fs::path out = *dir / "csv-out";
    fs::create_directories(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir->write("csv/" + c.name, c.bytes);
        JobContext job;
        job.progress = [](double) {};
        const JobOutputs written =
            run_doc_route(DocRoute{DocRouteKind::OfficeToPdf, ""}, input, out, DocFormat::pdf, soffice, job);
        ASSERT_EQ(written.size(), 1u);
        const std::string text = testing::pdf_text(written[0]);
        EXPECT_NE(text.find("Östra"), std::string::npos) << text;
        EXPECT_NE(text.find("Zürich"), std::string::npos) << text;
        if (c.name != "latin1.csv") {
            EXPECT_NE(text.find("Preis €"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find(c.separator), std::string::npos) << text;
        // The page header names the sheet, which is named after the file.
        EXPECT_NE(text.find(fs::path(c.name).stem().native()), std::string::npos) << text;
        EXPECT_EQ(text.find("document"), std::string::npos) << text;
    }
    expect_nothing_left();
}

TEST_F(LibreOfficeSuite, ACancelledRunLeavesNoProcessPartFileOrWorkFolder)
{
    // Long enough that LibreOffice is still laying it out when the stop comes.
    std::string text;
    for (int line = 0; line < 40000; ++line)
        text += "Line " + std::to_string(line) + " of a long plain text file.\n";
    const fs::path input = dir->write("long.txt", text);
    const fs::path out = *dir / "cancel-out";
    fs::create_directories(out);

    std::stop_source stop;
    std::string error;
    std::jthread job([&] {
        error = testing::error_text([&] {
            TempFile temp = new_temp_output(out);
            const WorkDir work;
            libreoffice_to_pdf(*soffice, input, temp.path(), work.path(), stop.get_token());
            persist_unique_name(std::move(temp), out, "long", "pdf");
        });
    });
    // Stop once the real office process is up.
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    bool office_up = false;
    while (!office_up && std::chrono::steady_clock::now() < deadline) {
        for (pid_t pid : testing::processes_with(profile)) {
            const std::string program = testing::read_proc_file("/proc/" + std::to_string(pid) + "/comm");
            office_up = office_up || program == "soffice.bin\n" || program == "ruvo-office-wor\n";
        }
        if (!office_up) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(office_up);
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_TRUE(fs::is_empty(out));
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
