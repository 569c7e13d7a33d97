// Reading workbooks that LibreOffice made from one source table, in every
// format it writes, plus the checked-in XLSB and Excel 95 files (LibreOffice
// reads them but cannot write them; one Excel 95 file comes from Gnumeric),
// checked against LibreOffice's reading. The conversions run once, in parallel, and
// every check that needs them lives in the one test below: ctest starts each test in a process of its own, so separate
// tests would each convert again.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

#include "platform/child_process.h"
#include "sheet_helpers.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::B;
using testing::E;
using testing::error_text;
using testing::N;
using testing::ScratchDir;
using testing::T;

const fs::path kFixtures = fs::path(RUVO_TEST_FIXTURES_DIR) / "sheets";

// Converts `input` with LibreOffice into `folder`; each run gets a profile of its own so runs can overlap.
void soffice_convert(const std::vector<fs::path>& inputs, const std::string& target, const fs::path& folder,
                     const fs::path& profile)
{
    ChildCommand command{"/usr/bin/soffice",
                         {"-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
                          "--convert-to", target, "--outdir", folder.string()}};
    for (const fs::path& input : inputs)
        command.args.push_back(input.string());
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(3);
    const ChildResult result = run_child(command, options);
    if (result.exit_code != 0) throw std::runtime_error("soffice failed for " + target);
}

class LibreOfficeWorkbooks : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir();
        // Our own ODS writer's output goes back through LibreOffice in the same round.
        ods_written_ = write_sheets(dir_->path(), {{"Mixed", {{T("a & b"), N(2.5), B(true)}, {}, {E(), N(-3)}}}},
                                    "ours", SheetTarget::Ods)
                           .at(0);
        // One run per target format; the two CSV conversions share theirs. The Excel 95
        // workbooks go to UTF-8 CSV, one file per sheet ("{stem}-{sheet}.csv").
        const std::vector<std::pair<std::vector<fs::path>, std::string>> jobs = {
            {{kFixtures / "source.fods"}, "xlsx"},
            {{kFixtures / "source.fods"}, "xls"},
            {{kFixtures / "source.fods"}, "ods"},
            {{kFixtures / "source.fods", ods_written_}, "csv"},
            {{kFixtures / "excel95_latin.xls", kFixtures / "excel95_cyrillic.xls", kFixtures / "excel95_gnumeric.xls"},
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"},
        };
        std::vector<std::future<void>> runs;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            runs.push_back(std::async(std::launch::async, soffice_convert, jobs[i].first, jobs[i].second,
                                      dir_->path() / "converted", dir_->path() / ("profile" + std::to_string(i))));
        }
        for (auto& run : runs)
            run.get();
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path converted(const std::string& ext) { return dir_->path() / "converted" / ("source." + ext); }

    // A sheet as LibreOffice's CSV export shows it: a boolean as 1 or 0.
    static std::vector<Row> as_exported(std::vector<Row> rows)
    {
        for (Row& row : rows) {
            for (Cell& cell : row) {
                if (cell.kind() == Cell::Kind::Bool) cell = N(cell.as_bool() ? 1 : 0);
            }
        }
        return rows;
    }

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
        {converted("xlsx"), "BOOK.XLSX"},
        {converted("xlsx"), "book.dat"},
        {converted("xls"), "old"},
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
    EXPECT_EQ(
        error_text([&] { read_sheets(dir / "wrong.xls"); }),
        "Unsupported or damaged file: could not open the spreadsheet: not an Excel 5.0-2003 workbook (no compound "
        "document)");

    SCOPED_TRACE("Excel 95 workbooks as LibreOffice reads them");
    for (const std::string stem : {"excel95_latin", "excel95_cyrillic", "excel95_gnumeric"}) {
        const std::vector<Sheet> ours = read_sheets(kFixtures / (stem + ".xls"));
        ASSERT_EQ(ours.size(), stem == "excel95_gnumeric" ? 1u : 2u) << stem;
        for (const Sheet& sheet : ours) {
            const fs::path exported = dir_->path() / "converted" / (stem + "-" + sheet.name + ".csv");
            ASSERT_TRUE(fs::exists(exported)) << exported;
            std::vector<Row> theirs = read_sheets(exported).at(0).rows;
            // The export shows a date formatted and an error by its name; we give the
            // serial the workbook stores and one text for every error.
            for (Row& row : theirs) {
                std::replace(row.begin(), row.end(), T("2024-01-01"), T("45292"));
                std::replace(row.begin(), row.end(), T("#DIV/0!"), T("#ERROR"));
            }
            EXPECT_EQ(as_exported(sheet.rows), theirs) << exported;
        }
    }
    // And what that reading holds, so a change on both sides cannot pass unseen.
    const std::vector<Sheet> latin = read_sheets(kFixtures / "excel95_latin.xls");
    EXPECT_EQ(latin[0].name, "Übersicht");
    EXPECT_EQ(latin[0].rows, (std::vector<Row>{{T("Östra"), N(12), N(-0.125)},
                                               {T("5 €"), T("naïve café"), T("Straße!")},
                                               {N(24), B(true), T("#ERROR")},
                                               {T("45292"), N(9.5), E()}}));
    EXPECT_EQ(latin[1].name, "Zahlen");
    EXPECT_EQ(latin[1].rows.size(), 64u);
    const std::vector<Sheet> cyrillic = read_sheets(kFixtures / "excel95_cyrillic.xls");
    EXPECT_EQ(cyrillic[0].name, "Лист");
    EXPECT_EQ(cyrillic[0].rows, (std::vector<Row>{{T("Привет"), T("Съешь же ещё"), N(7)}, {T("Ёж"), N(1234.5), E()}}));
    EXPECT_EQ(cyrillic[1].name, "Числа");
    // Written by another program (Gnumeric's Excel 95 export), not assembled by us.
    const std::vector<Sheet> gnumeric = read_sheets(kFixtures / "excel95_gnumeric.xls");
    EXPECT_EQ(gnumeric[0].rows, (std::vector<Row>{{T("Område"), T("Belopp"), T("Antal")},
                                                  {T("Östra Göinge"), N(1250.5), N(3)},
                                                  {T("Västra Frölunda"), N(980), N(-2)},
                                                  {T("Zürich €"), N(-0.125), E()},
                                                  {T("naïve café"), T("Straße"), N(1e6)}}));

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

} // namespace
} // namespace ruvo
