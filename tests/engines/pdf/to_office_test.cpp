/*
 * Runs PDF to Word, ODT, RTF, Markdown and plain text through the job entry point, mostly with
 * shell scripts in place of LibreOffice, and tests the text layer check that comes first. The
 * fixture gives each test private data and temporary folders, so it can look at the profile a run
 * used and at the work folders it should have removed. A conversion helper builds the job's
 * options and records progress, and another helper turns a refusal into a string to compare. Text
 * and Markdown come from the text layer without starting the office; the other targets go through
 * it. The last tests use the installed LibreOffice and are skipped where there is none.
 */
#include "engines/pdf/to_office.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/office_worker_pool.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::ScopedEnv;
using testing::ScratchDir;

const std::string kScanText = "this PDF is a scan (pictures of pages, no text). Make it searchable with text "
                              "recognition (OCR) first, then convert it.";
// Expected when soffice exits with 0 but leaves no output file. A run that exits with an error
// gives another message, built from its error output.
const std::string kUnreadable =
    "LibreOffice could not read this PDF. It may be damaged or password-protected (unlock it first).";

// Only EngineError is caught, so another exception still fails the test by itself. A body that
// finishes gives "no error", which matches none of the expected messages, so a missing refusal
// cannot pass.
std::string payload_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const EngineError& error) {
        return error.payload();
    }
    return "no error";
}

// Private data and temporary folders, so the profile and work folders can be watched.
class PdfToOffice : public ::testing::Test
{
  protected:
    // The output folder is made here because fs::is_empty in expect_nothing_left throws for a path
    // that does not exist.
    void SetUp() override
    {
        testing::use_test_programs();
        env_ = testing::private_folders(dir.path(), dir.path());
        fs::create_directories(out);
    }

    fs::path profile() const { return dir / "data" / "ruvotools" / "libreoffice-profile"; }
    // Progress is cleared first, so after two conversions in one test the vector holds the steps
    // of the last one only.
    std::vector<fs::path> to_office(const fs::path& pdf, const std::string& format, const fs::path& soffice,
                                    std::stop_token stop = {})
    {
        progress.clear();
        const json options = {{"op", "toOffice"}, {"format", format}, {"libreofficePath", soffice.native()}};
        return run_pdf_job(
            {pdf}, out, options, [this](double p) { progress.push_back(p); }, stop);
    }
    // Fits refused, failed and cancelled runs only: after a successful one the output folder holds
    // the result, and such tests go through the temporary folder themselves. Each entry left there
    // is reported by name and the loop goes on.
    void expect_nothing_left() const
    {
        EXPECT_TRUE(fs::is_empty(out));
        for (const auto& entry : fs::directory_iterator(dir / "tmp"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
    // A stand-in soffice that records its arguments (in its profile, the one folder it
    // can write besides its work folder) and then runs `body`.
    fs::path fake_soffice(const std::string& body) const
    {
        // The script writes one argument per line, so a test can check options and their order
        // with a single string that contains line breaks.
        return testing::write_script(dir / "fake" / "soffice",
                                     "printf '%s\\n' \"$@\" > '" + (profile() / "args").native() + "'\n" + body);
    }

    ScratchDir dir;
    fs::path out = dir / "out";
    std::vector<double> progress;

  private:
    // Declared after the scratch folder and so destroyed before it: the environment objects go
    // while the folder they were made for is still there.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(PdfToOffice, TextLayerTestCountsUpToThirtyCharactersOnTheFirstFivePages)
{
    const std::string thirty(30, 'x');
    // More than thirty characters make a text layer: 30 is too few, 31 is enough. Counts add up
    // over pages, so 20 + 20 = 40 passes, while 60 characters on the sixth page are not looked at.
    // The last case has no pages.
    const std::vector<std::pair<std::vector<std::vector<std::string>>, bool>> cases = {
        {{{thirty}}, false},
        {{{thirty + "y"}}, true},
        {{{"  spaced   out  ", thirty.substr(0, 21)}}, false}, // 9 + 21: white space never counts
        {{{std::string(20, 'a')}, {std::string(20, 'b')}}, true},
        {{{}, {}, {}, {}, {}, {thirty + thirty}}, false},
        {{}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path pdf = dir.write("case" + std::to_string(i) + ".pdf", testing::lines_pdf(cases[i].first));
        EXPECT_EQ(has_text_layer(pdf), cases[i].second) << i;
    }
    EXPECT_FALSE(has_text_layer(dir.write("picture.pdf", testing::picture_pdf())));

    const fs::path plain = dir.write("plain.pdf", testing::lines_pdf({{thirty + thirty}}));
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.native(), (dir / "locked.pdf").native()});
    // A locked file throws instead of answering false, so it is not taken for a scan and sent to
    // text recognition.
    EXPECT_EQ(payload_of([&] { has_text_layer(dir / "locked.pdf"); }),
              "this PDF is password-protected; unlock it first");
}

// A page of far more text than any document holds is refused in words before its text
// is read, by the test for a text layer as by the text itself: not read for a minute
// until the worker's memory runs out.
TEST_F(PdfToOffice, APageOfTooMuchTextNeedsMoreMemoryThanAllowed)
{
    const fs::path dense = dir.write("dense.pdf", testing::dense_text_pdf());
    // The first file has many small pieces of text, this one a single text object of ten million
    // characters, so a limit on the number of objects alone would let it through.
    const fs::path one_tj = dir.write("one-tj.pdf", testing::one_tj_text_pdf());
    EXPECT_EQ(payload_of([&] { has_text_layer(dense); }), "this PDF needs more memory than the app allows");
    EXPECT_EQ(payload_of([&] { has_text_layer(one_tj); }), "this PDF needs more memory than the app allows");
}

TEST_F(PdfToOffice, ScanIsRefusedBeforeLibreOfficeStarts)
{
    // Were this script run, the docx job would end with kUnreadable, as it writes no file. Getting
    // kScanText shows that the refusal came first.
    const fs::path soffice = fake_soffice("exit 0");
    const fs::path scan = dir.write("scan.pdf", testing::picture_pdf());
    EXPECT_EQ(payload_of([&] { to_office(scan, "docx", soffice); }), kScanText);
    EXPECT_LE(progress.size(), 1U);
    // Markdown needs no LibreOffice, but it is made from the text layer, so a scan is refused here
    // too.
    EXPECT_EQ(payload_of([&] { to_office(scan, "md", soffice); }), kScanText);
    EXPECT_FALSE(fs::exists(profile() / "args"));
    // Looks at the Markdown run only. The 0.1 step may or may not be reported before the refusal,
    // but nothing beyond it.
    EXPECT_TRUE(progress.empty() || progress == std::vector<double>{0.1});
    expect_nothing_left();

    EXPECT_EQ(payload_of([] { require_soffice(std::nullopt); }),
              "PDF to Word needs LibreOffice (free). Install it with one click on the Document Converter page, or set "
              "its location in Settings.");
    EXPECT_EQ(require_soffice(fs::path("/usr/bin/soffice")), fs::path("/usr/bin/soffice"));
    // The same scan gives kScanText for docx, so this message shows that the target format is
    // checked before the text of the PDF.
    EXPECT_EQ(payload_of([&] { pdf_to_document_outputs(soffice, scan, out, DocFormat::html, {}, {}); }),
              "a PDF can become Word, ODT, RTF, Markdown or plain text");
}

TEST_F(PdfToOffice, LibreOfficeRunsThroughThePdfImportAndItsFailuresAreReported)
{
    // Forty characters are above the limit of thirty, so the file passes the text layer check and
    // the script is reached.
    const fs::path pdf = dir.write("memo.pdf", testing::lines_pdf({{std::string(40, 'm')}}));

    // Finished well but wrote nothing: the profile stays for the next run.
    fs::create_directories(profile() / "user");
    const fs::path quiet = fake_soffice("exit 0");
    EXPECT_EQ(payload_of([&] { to_office(pdf, "docx", quiet); }), kUnreadable);
    EXPECT_TRUE(fs::exists(profile() / "user"));
    // Read before the failing run below, which removes the profile and this file with it.
    const std::string args = testing::read_file(profile() / "args");
    // Without this import filter LibreOffice opens a PDF in Draw, which cannot save Word
    // documents.
    EXPECT_NE(args.find("--infilter=writer_pdf_import\n--convert-to\ndocx:MS Word 2007 XML\n--outdir\n"),
              std::string::npos)
        << args;
    // A profile of its own keeps the run apart from a LibreOffice the user may have open.
    EXPECT_TRUE(args.starts_with("-env:UserInstallation=file://")) << args;
    expect_nothing_left();

    // A failed run: its message, and a fresh profile next time.
    const fs::path failing = fake_soffice("echo 'source file could not be loaded' >&2\nexit 1");
    EXPECT_EQ(payload_of([&] { to_office(pdf, "odt", failing); }),
              "LibreOffice failed: source file could not be loaded");
    EXPECT_FALSE(fs::exists(profile()));
    expect_nothing_left();

    // Writes "{stem}.{ext}" of the document it was given into --outdir as LibreOffice does;
    // the result is found and copied.
    const fs::path writing = fake_soffice("while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && outdir=$2; shift; done\n"
                                          "name=${1##*/}; mkdir -p \"$outdir\" && echo converted > "
                                          "\"$outdir/${name%.*}.rtf\"");
    // The script drops arguments until only the last one, the document, is left, and remembers the
    // value after --outdir on the way. It then cuts the folder and extension off the document's
    // name and adds .rtf. The job must return the result under the name of the source PDF.
    EXPECT_EQ(to_office(pdf, "rtf", writing), (std::vector<fs::path>{out / "memo.rtf"}));
    EXPECT_EQ(testing::read_file(out / "memo.rtf"), "converted\n");
    EXPECT_EQ(testing::progress_steps(progress), (std::vector<std::string>{"working", "1"}));
    for (const auto& entry : fs::directory_iterator(dir / "tmp"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// LibreOffice's import puts every line into a drawing frame that its text export and
// pandoc's Word reader leave out, so text and Markdown are made from the text layer.
TEST_F(PdfToOffice, TextAndMarkdownHoldEveryLineWithoutLibreOffice)
{
    // Fails if it is ever started, so both conversions below can only succeed without it.
    const fs::path soffice = fake_soffice("exit 1");
    const fs::path pdf = testing::typst_pdf(dir, "notes",
                                            "#set page(width: 400pt, height: 300pt)\n"
                                            "= Harvest report\n\nApples *and* pears, 3 crates.\n\n"
                                            "#pagebreak()\n- 1. picked\n\n\\# 2 \\<b\\> & c\n");
    EXPECT_EQ(to_office(pdf, "txt", soffice), (std::vector<fs::path>{out / "notes.txt"}));
    // Lines of a page end with one line break and a blank line parts the pages. The bullet is the
    // character U+2022 as the PDF shows it, not a list mark.
    EXPECT_EQ(testing::read_file(out / "notes.txt"),
              "Harvest report\nApples and pears, 3 crates.\n\n\xE2\x80\xA2 1. picked\n# 2 <b> & c\n");
    EXPECT_EQ(progress, (std::vector<double>{0.1, 1.0}));
    EXPECT_EQ(to_office(pdf, "md", soffice), (std::vector<fs::path>{out / "notes.md"}));
    // A backslash at the end of a line is a hard break in Markdown; without it the lines would
    // flow into one. The last line of a page has none. The "1." follows a bullet, so it cannot
    // open a list and stays as it is, while the "#" at the start of a line is escaped.
    EXPECT_EQ(testing::read_file(out / "notes.md"),
              "Harvest report\\\nApples and pears, 3 crates.\n\n\xE2\x80\xA2 1. picked\\\n\\# 2 \\<b\\> \\& c\n");
    EXPECT_FALSE(fs::exists(profile() / "args"));
    // What pandoc makes of it: the same words, the markup characters as text.
    const std::string html =
        testing::program_output("/usr/bin/pandoc", {"-f", "markdown", "-t", "html", (out / "notes.md").native()});
    EXPECT_NE(html.find("# 2 &lt;b&gt; &amp; c"), std::string::npos) << html;
}

TEST_F(PdfToOffice, MarkdownEscapesWhatWouldOpenABlockOrMarkUpTheText)
{
    // Block marks matter only at the start of a line, so the same characters in the middle stay
    // bare, and one backslash before the first is enough for "===". A number is escaped only when
    // "." or ")" follows it, which leaves 2024 alone. Inline marks are escaped wherever they
    // stand.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1. first of the list", "1\\. first of the list"},
        {"12) twelfth", "12\\) twelfth"},
        {"2024 was a good year", "2024 was a good year"},
        {"- dash", "\\- dash"},
        {"+ plus", "\\+ plus"},
        {"> quoted", "\\> quoted"},
        {"=== rule", "\\=== rule"},
        {"middle # - + = stay", "middle # - + = stay"},
        {"a*b_c [x] `y` |z| ~w~ $5^2 \\ & <i>", "a\\*b\\_c \\[x\\] \\`y\\` \\|z\\| \\~w\\~ \\$5\\^2 \\\\ \\& \\<i\\>"},
    };
    std::vector<std::string> lines;
    // The cases share one page, so their expected lines are joined by hard breaks, with none
    // before the first.
    std::string expected;
    for (const auto& [line, markdown] : cases) {
        lines.push_back(line);
        expected += (expected.empty() ? "" : "\\\n") + markdown;
    }
    const fs::path pdf = dir.write("marks.pdf", testing::lines_pdf({lines}));
    EXPECT_EQ(to_office(pdf, "md", fake_soffice("exit 1")), (std::vector<fs::path>{out / "marks.md"}));
    EXPECT_EQ(testing::read_file(out / "marks.md"), expected + "\n");
}

// LibreOffice itself: each run costs seconds, so one fixture serves every target.
class RealLibreOffice : public PdfToOffice
{
  protected:
    // The base SetUp must come first, since it makes the folders the PDF and the profile go into.
    // GTEST_SKIP returns from here, so no PDF is compiled and the test body does not run.
    void SetUp() override
    {
        PdfToOffice::SetUp();
        soffice_ = find_soffice(std::nullopt);
        if (!soffice_) GTEST_SKIP() << "LibreOffice is not installed";
        pdf_ = testing::typst_pdf(dir, "report",
                                  "#set page(width: 400pt, height: 300pt)\n"
                                  "= Harvest report\n\nThe orchard gave plenty of apples this autumn.\n");
    }

    // Has a value whenever a test body runs, so the tests dereference it without asking.
    std::optional<fs::path> soffice_;
    fs::path pdf_;
};

TEST_F(RealLibreOffice, PdfBecomesWordWithItsWords)
{
    EXPECT_EQ(to_office(pdf_, "docx", *soffice_), (std::vector<fs::path>{out / "report.docx"}));
    EXPECT_EQ(testing::progress_steps(progress), (std::vector<std::string>{"working", "1"}));
    // A docx is a ZIP archive with its text in word/document.xml. The search runs over raw XML, so
    // the words must stand together without a tag between them.
    const std::string xml =
        testing::program_output("/usr/bin/unzip", {"-p", (out / "report.docx").native(), "word/document.xml"});
    EXPECT_NE(xml.find("The orchard gave plenty of apples"), std::string::npos);

    // A name at the file system's limit converts too: LibreOffice's own output name,
    // taken from the document's, would be longer than the final one.
    const std::string long_stem(250, 'r');
    // 250 characters and ".docx" make 255, the usual limit for a file name on Linux; one more
    // character would already be too long for the result.
    const fs::path long_pdf = dir / (long_stem + ".pdf");
    fs::copy_file(pdf_, long_pdf);
    EXPECT_EQ(to_office(long_pdf, "docx", *soffice_), (std::vector<fs::path>{out / (long_stem + ".docx")}));
    const std::string long_xml =
        testing::program_output("/usr/bin/unzip", {"-p", (out / (long_stem + ".docx")).native(), "word/document.xml"});
    EXPECT_NE(long_xml.find("The orchard gave plenty of apples"), std::string::npos);

    stop_office_workers(); // the warm office keeps its temporary folder until it ends
    for (const auto& entry : fs::directory_iterator(dir / "tmp"))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(RealLibreOffice, CancelDuringTheRunLeavesNothingBehind)
{
    // Names this test's own profile, so the process search finds the office started here and not
    // another one on the machine.
    const std::string profile_url_text = profile_url(profile());
    std::stop_source stop;
    std::string error;
    // The conversion blocks, so it runs on a thread of its own. It writes the error there, and the
    // test reads it only after the join, which is why no lock is needed.
    std::jthread job(
        [&] { error = testing::error_text([&] { to_office(pdf_, "docx", *soffice_, stop.get_token()); }); });
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    bool office_up = false;
    while (!office_up && std::chrono::steady_clock::now() < deadline) {
        office_up = !testing::processes_with(profile_url_text).empty();
        if (!office_up) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(office_up);
    // Requested only once the office process is seen, so the cancel meets a run in progress and
    // not the checks before it.
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_EQ(testing::processes_with(profile_url_text), std::vector<pid_t>{});
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
