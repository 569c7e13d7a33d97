// Reading workbooks that LibreOffice made from one source table, in every
// format it writes, plus the checked-in XLSB (LibreOffice reads XLSB but
// cannot write it). The conversions run once, in parallel, and every check
// that needs them lives in the one test below: ctest starts each test in a
// process of its own, so separate tests would each convert again.

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "engines/sheets/read.h"
#include "engines/sheets/write.h"
#include "platform/child_process.h"
#include "sheet_helpers.h"
#include "support/scratch_dir.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;
using testing::B;
using testing::E;
using testing::error_text;
using testing::N;
using testing::ScratchDir;
using testing::T;

const fs::path kFixtures = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fixtures" / "sheets";

// Converts `input` with LibreOffice into `folder`; each run gets a profile of its own so runs can overlap.
void soffice_convert(const std::vector<fs::path>& inputs, const std::string& target, const fs::path& folder,
                     const fs::path& profile)
{
    ChildCommand command{"/usr/bin/soffice",
                         {"-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
                          "--convert-to", target, "--outdir", folder.string()}};
    for (const fs::path& input : inputs) command.args.push_back(input.string());
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(3);
    const ChildResult result = run_child(command, options);
    if (result.exit_code != 0) throw std::runtime_error("soffice failed for " + target);
}

class LibreOfficeWorkbooks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir();
        // Our own ODS writer's output goes back through LibreOffice in the same round.
        ods_written_ = write_sheets(dir_->path(), {{"Mixed", {{T("a & b"), N(2.5), B(true)}, {}, {E(), N(-3)}}}},
                                    "ours", SheetTarget::Ods)
                           .at(0);
        // One run per target format; the two CSV conversions share theirs.
        const std::vector<std::pair<std::vector<fs::path>, std::string>> jobs = {
            {{kFixtures / "source.fods"}, "xlsx"},
            {{kFixtures / "source.fods"}, "xls"},
            {{kFixtures / "source.fods"}, "ods"},
            {{kFixtures / "source.fods", ods_written_}, "csv"},
        };
        std::vector<std::future<void>> runs;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            runs.push_back(std::async(std::launch::async, soffice_convert, jobs[i].first, jobs[i].second,
                                      dir_->path() / "converted", dir_->path() / ("profile" + std::to_string(i))));
        }
        for (auto& run : runs) run.get();
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path converted(const std::string& ext) { return dir_->path() / "converted" / ("source." + ext); }

    // The source table as every workbook format reads it; ODS keeps dates as their ISO text.
    static std::vector<Sheet> expected(bool iso_dates)
    {
        const Cell day = iso_dates ? T("2024-01-01") : T("45292");
        const Cell noon = iso_dates ? T("2024-01-01T12:00:00") : T("45292.5");
        Sheet data{"Data",
                   {{},
                    {},
                    {E(), E(), T("Name"), T("Amount"), T("Flag"), T("When"), T("Bad")},
                    {E(), E(), T("apple"), N(5), B(true), day, T("#ERROR")},
                    {E(), E(), T("pear & plum"), N(2.5), B(false), noon, T("x")}}};
        return {data, {"Notes", {{T("hello")}}}};
    }

    static ScratchDir* dir_;
    static fs::path ods_written_;
};

ScratchDir* LibreOfficeWorkbooks::dir_ = nullptr;
fs::path LibreOfficeWorkbooks::ods_written_;

TEST_F(LibreOfficeWorkbooks, EveryFormatReadsAsTheSourceTable)
{
    SCOPED_TRACE("every workbook format");
    EXPECT_EQ(read_sheets(converted("xlsx")), expected(false));
    EXPECT_EQ(read_sheets(converted("xls")), expected(false));
    EXPECT_EQ(read_sheets(kFixtures / "source.xlsb"), expected(false));
    EXPECT_EQ(read_sheets(converted("ods")), expected(true));

    SCOPED_TRACE("CSV export");
    const std::vector<Sheet> sheets = read_sheets(converted("csv"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "source");
    const std::vector<Row> rows = {
        Row(7),
        Row(7),
        {E(), E(), T("Name"), T("Amount"), T("Flag"), T("When"), T("Bad")},
        {E(), E(), T("apple"), N(5), T("TRUE"), T("2024-01-01 00:00:00"), T("#DIV/0!")},
        {E(), E(), T("pear & plum"), N(2.5), T("FALSE"), T("2024-01-01 12:00:00"), T("x")},
    };
    EXPECT_EQ(sheets[0].rows, rows);

    SCOPED_TRACE("detection by content");
    ScratchDir dir;
    const std::vector<std::pair<fs::path, std::string>> renamed = {
        {converted("xlsx"), "BOOK.XLSX"}, {converted("xlsx"), "book.dat"}, {converted("xls"), "old"},
        {kFixtures / "source.xlsb", "binary.bin"},
    };
    for (const auto& [from, name] : renamed) {
        fs::copy_file(from, dir / name);
        EXPECT_EQ(read_sheets(dir / name), expected(false)) << name;
    }
    fs::copy_file(converted("ods"), dir / "calc.zip");
    EXPECT_EQ(read_sheets(dir / "calc.zip"), expected(true));

    EXPECT_EQ(error_text([&] { read_sheets(dir.write("junk.dat", "not a spreadsheet at all")); }),
              "Unsupported or damaged file: could not open the spreadsheet: Cannot detect file format");
    // The extension as written chooses the reader, so its reason shows.
    EXPECT_EQ(error_text([&] { read_sheets(dir.write("junk.xlsx", "not a spreadsheet at all")); }),
              "Unsupported or damaged file: could not open the spreadsheet: not a ZIP package");
    // An XLSX that claims to be an old Excel file is read by the XLS reader only.
    fs::copy_file(converted("xlsx"), dir / "wrong.xls");
    EXPECT_EQ(error_text([&] { read_sheets(dir / "wrong.xls"); }),
              "Unsupported or damaged file: could not open the spreadsheet: not an Excel 97-2003 workbook (no compound "
              "document)");

    SCOPED_TRACE("our ODS through LibreOffice");
    const std::vector<Sheet> back = read_sheets(dir_->path() / "converted" / "ours.csv");
    ASSERT_EQ(back.size(), 1u);
    // The package carries no styles, so LibreOffice shows the boolean as its value 1.
    const std::vector<Row> back_rows = {{T("a & b"), N(2.5), N(1)}, Row(3), {E(), N(-3), E()}};
    EXPECT_EQ(back[0].rows, back_rows);
    // And our own reader reads it as written.
    EXPECT_EQ(read_sheets(ods_written_)[0].rows,
              (std::vector<Row>{{T("a & b"), N(2.5), B(true)}, Row(3), {E(), N(-3), E()}}));
}

}  // namespace
}  // namespace ruvo
