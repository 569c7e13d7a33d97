// Document jobs end to end through ruvo-harness, with the real pandoc, Typst and
// LibreOffice. Each LibreOffice run costs seconds, so the checks are grouped into a
// few runs of the harness that share their fixtures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "engines/docs/docs_job.h"
#include "engines/programs/libreoffice.h"
#include "platform/child_process.h"
#include "platform/fake_home.h"
#include "platform/folders.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "support/live_harness.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LiveHarness;
using testing::names_in;
using testing::ScopedEnv;

// Cuts the text of a /proc cmdline file, where each argument ends in a NUL byte, into its
// arguments. The closing NUL adds no empty part, because start then equals the size and the loop
// ends: "a\0b\0" gives {"a", "b"}. An empty argument in the middle is kept, and empty input, as
// from a process that has just ended, gives an empty list.
std::vector<std::string> split_nul(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        // Without a further NUL, end is npos; the length is then far too large and substr cuts it
        // off at the end of the text.
        parts.push_back(bytes.substr(start, end - start));
        // Leaves before the next step, since npos + 1 wraps round to 0 and the loop would start
        // over from the first argument.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Watches the LibreOffice processes that work on files under a folder: the most
// conversions seen at once, and every file it was given.
class OfficeWatch
{
  public:
    // The marker is a piece of text, here the test's home path, that picks out this test's
    // processes from others on the machine.
    explicit OfficeWatch(std::string marker) : marker_(std::move(marker))
    {
        // Started in the constructor's body, when all members exist. In the initializer list the
        // thread could lock mutex_ before it was constructed, as mutex_ is declared after thread_.
        thread_ = std::thread([this] {
            while (!stop_) {
                // Both sets start empty in each round, so most_ counts conversions seen in the
                // same scan and not those spread over the whole run. Being a set, it counts
                // several processes with one output folder once.
                std::set<std::string> now;
                std::set<std::string> given;
                for (const pid_t pid : testing::processes_with(marker_)) {
                    const std::string cmdline = testing::read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
                    const auto args = split_nul(cmdline);
                    // A process may end between the scan and the read, which leaves no arguments;
                    // args.back() further down needs at least one.
                    if (args.empty() ||
                        (cmdline.find("soffice") == std::string::npos && cmdline.find("oosplash") == std::string::npos))
                        continue;
                    // One conversion's processes (the launcher, soffice.bin) share their
                    // output folder, a work folder of its own.
                    const auto outdir = std::find(args.begin(), args.end(), "--outdir");
                    // A LibreOffice process started without --outdir is not counted. The second
                    // check keeps the next line from reading past the end when the option comes
                    // last.
                    if (outdir == args.end() || outdir + 1 == args.end()) continue;
                    now.insert(*(outdir + 1));
                    given.insert(args.back()); // the input is the last argument
                }
                std::lock_guard lock(mutex_);
                most_ = std::max(most_, now.size());
                inputs_.insert(given.begin(), given.end());
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    // An ASSERT that leaves the test early gets here with the thread still running, and destroying
    // a joinable std::thread would end the whole test program.
    ~OfficeWatch() { stop_watching(); }
    // May be called twice, as the batch test does by calling it and then letting the destructor
    // run: after the first join the thread is no longer joinable.
    void stop_watching()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Takes no lock, so read it after stop_watching(): the join makes the thread's last writes
    // visible to the caller. The same holds for inputs().
    std::size_t most_at_once() const { return most_; }
    const std::set<std::string>& inputs() const { return inputs_; }

  private:
    std::string marker_;
    // Written by the test's thread and read by the watching one without the mutex, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::size_t most_ = 0;
    std::set<std::string> inputs_;
};

// Looks through the processes that carry the marker until one also has the program's name in its
// command line. Returns false when the time limit passes or gave_up says that waiting is
// pointless, for example because the job has already ended.
bool wait_for_process(
    const std::string& program, const std::string& marker, const std::function<bool()>& gave_up = [] { return false; })
{
    const auto deadline = std::chrono::steady_clock::now() + testing::kJobLimit;
    while (std::chrono::steady_clock::now() < deadline && !gave_up()) {
        for (const pid_t pid : testing::processes_with(marker)) {
            if (testing::read_proc_file("/proc/" + std::to_string(pid) + "/cmdline").find(program) != std::string::npos)
                return true;
        }
        // A short pause, because a program that runs only briefly could start and end between two
        // looks.
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Has unzip test the archive: -t unpacks each entry in memory and compares its checksum, writing
// no files, and -q keeps it quiet. A damaged or unreadable archive gives an exit code other than
// 0.
bool zip_is_sound(const fs::path& path)
{
    ChildRunOptions options;
    options.time_limit = testing::kJobLimit;
    return run_child({"/usr/bin/unzip", {"-tq", path.string()}}, options).exit_code == 0;
}

// The tests look for this wording in the converted files, so change both together. Paragraphs are
// numbered from 0: three of them end with "Paragraph 2". The count also sets how long a conversion
// takes, which the cancelling tests depend on.
std::string markdown_text(int paragraphs)
{
    std::string text = "# Quarterly Report\n\nThe *harbour* numbers look fine.\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += "Paragraph " + std::to_string(i) + " says the same thing once more, with **feeling**.\n\n";
    return text;
}

// Home, data, temporary and fixture folders of the test's own, the program folder,
// and documents made with the system's pandoc and our spreadsheet writer.
class DocsHarness : public ::testing::Test
{
  protected:
    // A skip here leaves SetUp at once and the test's body does not run, so the tests may use the
    // program folder without checking it. A missing LibreOffice skips nothing here; each test
    // decides for itself.
    void SetUp() override
    {
        programs = testing::test_programs();
        soffice = find_soffice(std::nullopt);
        if (!programs) GTEST_SKIP() << "the program folder is not laid out (run make setup)";
        // Kept in a member because a local would be gone at the end of SetUp, before the test
        // starts its harness.
        bin_dir = std::make_unique<ScopedEnv>("RUVO_BIN_DIR", programs->string());
        tmp = home.path() / "tmp";
        in = home.path() / "in";
        fs::create_directories(tmp);
        fs::create_directories(in);
        // Temporary files go to a folder of the test's own, so what work_folders() finds there was
        // left by this test.
        tmp_env = std::make_unique<ScopedEnv>("TMPDIR", tmp.string());
    }

    fs::path make_markdown(const std::string& name, int paragraphs)
    {
        return home.dir().write("in/" + name, markdown_text(paragraphs));
    }

    // A document in a format pandoc writes, made from Markdown by the system's pandoc.
    fs::path make_with_pandoc(const std::string& name, int paragraphs)
    {
        // The source keeps the full target name, as in "report.docx.source.md", so it cannot
        // overwrite a plain "report.md" in the same folder.
        const fs::path source = make_markdown(name + ".source.md", paragraphs);
        // Pandoc takes the output format from the extension of the file after -o.
        testing::program_output("/usr/bin/pandoc", {source.string(), "-o", (in / name).string()});
        return in / name;
    }

    // Lists what jobs have left directly under the temporary folder. The rfind with position 0
    // tests for a prefix, so "ruvo-work-1" counts and "old-ruvo-work-1" does not.
    std::vector<fs::path> work_folders() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp))
            if (entry.path().filename().string().rfind("ruvo-work-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // Declared first and so destroyed last: the two environment guards go before the folders that
    // their values point to.
    testing::FakeHome home;
    std::optional<fs::path> programs;
    // Empty when no LibreOffice was found.
    std::optional<fs::path> soffice;
    std::unique_ptr<ScopedEnv> bin_dir;
    std::unique_ptr<ScopedEnv> tmp_env;
    fs::path tmp;
    fs::path in;
};

// Queues ten jobs at once, then checks each one's state, file names and progress, and only after
// the harness has finished opens the outputs. Contents are checked late so that the jobs really
// overlap.
TEST_F(DocsHarness, ABatchOfEveryLocalRouteFinishesWithOutputsThatOpen)
{
    if (!soffice) GTEST_SKIP() << "LibreOffice is not installed";
    const fs::path report = make_with_pandoc("report.docx", 3);
    const fs::path letter = make_with_pandoc("letter.odt", 3);
    const fs::path notes = make_markdown("notes.md", 3);
    const fs::path csv = home.dir().write("in/data.csv", "name,count\nApples,3\nPears,4\n");
    const fs::path tsv = home.dir().write("in/table.tsv", "city\tpeople\nOslo\t700000\n");
    // The text is no presentation at all; the expected error speaks of the kind of file, not of
    // its contents.
    const fs::path slides = home.dir().write("in/slides.pptx", "never read");
    const fs::path book = in / "book.xlsx";
    write_xlsx({Sheet{"First", {{Cell::text("alpha"), Cell::number(1)}}}, Sheet{"Second", {{Cell::text("beta")}}}},
               book);
    const fs::path out = home.path() / "out";

    // Started before the harness, so that no early conversion is missed.
    OfficeWatch watch(home.path().string());
    LiveHarness harness(home.path());
    // Lets jobs run side by side. With one job at a time, the later check that at most one
    // LibreOffice run was seen would prove nothing.
    EXPECT_EQ(harness.call("set_app_prefs", {{"prefs", {{"parallelJobs", 4}}}})["ok"], true);
    struct Expect {
        std::string id;
        std::vector<std::string> outputs;  // file names; empty for the refusal
        std::vector<std::string> progress; // "working" where LibreOffice runs without a figure
    };
    std::vector<Expect> jobs;
    // Takes one list of output names per input and the same progress for all of them. The ASSERT
    // inside leaves only this lambda, not the test.
    const auto queue = [&](const std::vector<fs::path>& inputs, const std::string& format,
                           std::vector<std::vector<std::string>> outputs, std::vector<std::string> progress) {
        const auto ids = harness.enqueue("docs", inputs, {{"format", format}}, out);
        ASSERT_EQ(ids.size(), outputs.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            jobs.push_back({ids[i], outputs[i], progress});
    };
    // Both office conversions of the report are in the batch: one gets the plain name, the other "(1)".
    queue({report, report}, "pdf", {{"report.pdf"}, {"report (1).pdf"}}, {"working", "1"});
    queue({notes}, "html", {{"notes.html"}}, {"0.1", "1"});
    queue({notes}, "pdf", {{"notes.pdf"}}, {"working", "1"});
    queue({csv}, "xlsx", {{"data.xlsx"}}, {"0.1", "0.5"});
    queue({book}, "ods", {{"book.ods"}}, {"0.1", "0.5"});
    // One job with two outputs, a CSV file for each sheet, named after the book and the sheet.
    queue({book}, "csv", {{"book - First.csv", "book - Second.csv"}}, {"0.1", "0.5"});
    queue({tsv}, "pdf", {{"table.pdf"}}, {"0.1", "0.4", "1"});
    queue({letter}, "docx", {{"letter.docx"}}, {"0.1", "1"});
    // The outer list holds one empty list: one job is expected, without outputs. The last argument
    // expects no progress event either.
    queue({slides}, "docx", {{}}, {});

    // Either of the two report jobs may take the plain name first, so their names are gathered in
    // a set and compared together after the loop.
    std::set<std::string> report_pdfs;
    for (const auto& job : jobs) {
        const auto status = harness.final_status(job.id);
        if (job.outputs.empty()) {
            EXPECT_EQ(status["state"], "failed");
            EXPECT_EQ(status["error"],
                      "Unsupported or damaged file: Excel, PowerPoint and .doc files can only be converted to PDF");
        } else {
            ASSERT_EQ(status["state"], "done") << status.dump();
            std::vector<std::string> names;
            for (const auto& output : status["outputs"]) {
                EXPECT_EQ(fs::path(output.get<std::string>()).parent_path(), out);
                names.push_back(fs::path(output.get<std::string>()).filename().string());
            }
            if (job.outputs.front().rfind("report", 0) == 0) {
                report_pdfs.insert(names.begin(), names.end());
            } else {
                EXPECT_EQ(names, job.outputs);
            }
        }
        EXPECT_EQ(testing::progress_steps(harness.progress_of(job.id)), job.progress) << job.outputs.size();
    }
    // LibreOffice opens the ODS file our own writer made.
    const auto reopened = harness.enqueue("docs", {out / "book.ods"}, {{"format", "pdf"}}, home.path() / "check");
    // The loop above has waited for the job that writes book.ods, so the file is complete by now.
    ASSERT_EQ(reopened.size(), 1U);
    EXPECT_EQ(harness.final_status(reopened[0])["state"], "done");
    EXPECT_EQ(harness.finish(), 0);
    // Must come before the counts are read below, as the getters take no lock.
    watch.stop_watching();
    const std::string sheets = testing::pdf_text(home.path() / "check" / "book.pdf");
    EXPECT_NE(sheets.find("alpha"), std::string::npos);
    EXPECT_EQ(report_pdfs, (std::set<std::string>{"report.pdf", "report (1).pdf"}));

    // The warm office did the office conversions; a per-file LibreOffice run, had there
    // been one, ran alone. LibreOffice never saw the TSV file.
    EXPECT_LE(watch.most_at_once(), 1U);
    for (const auto& input : watch.inputs())
        EXPECT_EQ(input.find("table.tsv"), std::string::npos) << input;

    EXPECT_NE(testing::pdf_text(out / "report.pdf").find("Quarterly Report"), std::string::npos);
    // The last of paragraphs 0 to 2, so the text was carried over to its end.
    EXPECT_NE(testing::pdf_text(out / "report (1).pdf").find("Paragraph 2"), std::string::npos);
    EXPECT_NE(testing::pdf_text(out / "notes.pdf").find("harbour"), std::string::npos);
    const std::string table = testing::pdf_text(out / "table.pdf");
    EXPECT_NE(table.find("Oslo"), std::string::npos);
    EXPECT_NE(table.find("700000"), std::string::npos);
    EXPECT_NE(testing::read_file(out / "notes.html").find("<em>harbour</em>"), std::string::npos);
    for (const char* zip : {"letter.docx", "data.xlsx", "book.ods"})
        EXPECT_TRUE(zip_is_sound(out / zip)) << zip;
    // Row 0 is the header and row 2 is "Pears,4". Comparing with a number cell also shows that the
    // CSV text "4" was stored as a number.
    EXPECT_EQ(read_sheets(out / "data.xlsx").front().rows.at(2).at(1), Cell::number(4));
    const auto ods = read_sheets(out / "book.ods");
    ASSERT_EQ(ods.size(), 2U);
    EXPECT_EQ(ods[1].name, "Second");
    // A UTF-8 byte order mark comes first. The literal is split because the "a" of "alpha" is a
    // hex digit and would otherwise be read as part of \xBF.
    EXPECT_EQ(testing::read_file(out / "book - First.csv"), "\xEF\xBB\xBF"
                                                            "alpha,1\n");
    // A .docx file is a zip archive; -p prints its main text part to standard output.
    EXPECT_NE(testing::program_output("/usr/bin/unzip", {"-p", (out / "letter.docx").string(), "word/document.xml"})
                  .find("harbour"),
              std::string::npos);
}

TEST_F(DocsHarness, AMissingEngineIsNamed)
{
    // Neither the program folder nor the search path holds pandoc or Typst.
    const fs::path empty = home.path() / "empty";
    fs::create_directories(empty);
    // Set before the harness starts, since a child process takes its environment at its start.
    // These locals cover the fixture's own setting and are destroyed before it.
    const ScopedEnv no_programs("RUVO_BIN_DIR", empty.string());
    const ScopedEnv no_path("PATH", empty.string());
    const fs::path notes = make_markdown("notes.md", 1);
    const fs::path tsv = home.dir().write("in/table.tsv", "a\tb\n");
    const fs::path out = home.path() / "out";

    LiveHarness harness(home.path());
    const auto html = harness.enqueue("docs", {notes}, {{"format", "html"}}, out);
    const auto pdf = harness.enqueue("docs", {tsv}, {{"format", "pdf"}}, out);
    ASSERT_EQ(html.size() + pdf.size(), 2U);
    EXPECT_EQ(harness.final_status(html[0])["error"],
              "The pandoc engine is missing. Reinstall the app (developers: run `make setup`).");
    EXPECT_EQ(harness.final_status(pdf[0])["error"],
              "The typst engine is missing. Reinstall the app (developers: run `make setup`).");
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(work_folders(), std::vector<fs::path>{});
}

// Catches each route at work, cancels it, and checks at the end that no output, work folder or
// process remains. The inputs are large so that the work lasts long enough to be caught.
TEST_F(DocsHarness, CancellingWhileTheProgramRunsLeavesNothing)
{
    const fs::path out = home.path() / "out";
    const fs::path long_md = make_markdown("long.md", 4000);
    const fs::path csv = in / "big.csv";
    {
        std::string rows = "n,text\n";
        for (int i = 0; i < 300000; ++i)
            rows += std::to_string(i) + ",row number " + std::to_string(i) + "\n";
        home.dir().write("in/big.csv", rows);
    }
    std::string tsv_rows;
    for (int i = 0; i < 3000; ++i)
        tsv_rows += std::to_string(i) + "\tcell " + std::to_string(i) + "\n";
    const fs::path tsv = home.dir().write("in/big.tsv", tsv_rows);

    struct Case {
        std::string route;
        fs::path input;
        std::string format;
        std::string program; // the program to catch running; empty: cancel once reading is done
    };
    std::vector<Case> cases = {
        {"TextToText", long_md, "docx", "launchers/pandoc-service.mjs"},
        {"SheetToPdf", tsv, "pdf", "launchers/typst-service.mjs"},
        {"SheetToSheet", csv, "xlsx", ""},
    };
    // These two routes need LibreOffice; the other three are tested without it.
    if (soffice) {
        cases.push_back({"OfficeToPdf", make_with_pandoc("long.docx", 200), "pdf", "ruvo-office-worker"});
        cases.push_back({"TextToPdfViaOffice", make_markdown("short.md", 200), "pdf", "ruvo-office-worker"});
    }

    LiveHarness harness(home.path());
    for (const auto& c : cases) {
        const auto ids = harness.enqueue("docs", {c.input}, {{"format", c.format}}, out);
        ASSERT_EQ(ids.size(), 1U);
        if (c.program.empty()) {
            harness.wait_for([&](const nlohmann::json& line) {
                // The batch test shows 0.1 and 0.5 as the figures of this route, so 0.5 is the
                // last one to wait for. It is exact in binary, so comparing with == is sound.
                return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0] &&
                       line["payload"]["progress"] == 0.5;
            });
        } else {
            if (c.program == "ruvo-office-worker") {
                // LibreOffice tells nothing until it ends: the job reads as working, without a figure.
                harness.wait_for([&](const nlohmann::json& line) {
                    return line.value("event", "") == "job://progress" && line["payload"]["id"] == ids[0] &&
                           line["payload"]["progress"].is_null();
                });
            }
            // The pandoc and Typst services name no file on their command lines: they are the harness's own children.
            const bool service = c.program.ends_with("-service.mjs");
            EXPECT_TRUE(wait_for_process(c.program, service ? c.program : home.path().string())) << c.route;
        }
        // A result of true means that the job had not ended yet; false here would mean that the
        // input was too small to catch it at work.
        EXPECT_EQ(harness.call("cancel_job", {{"id", ids[0]}})["result"], true) << c.route;
        EXPECT_EQ(harness.final_status(ids[0])["state"], "cancelled") << c.route;
    }
    // The queue records a cancellation at once; the job's work ends moments later,
    // once its program has been killed and its guards dropped.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Running out of time is no failure in itself: the checks below then name what was left
    // behind.
    while (std::chrono::steady_clock::now() < deadline && !(names_in(out).empty() && work_folders().empty() &&
                                                            testing::processes_with(home.path().string()).empty())) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_EQ(names_in(out), std::vector<std::string>{});
    EXPECT_EQ(work_folders(), std::vector<fs::path>{});
    EXPECT_EQ(testing::processes_with(home.path().string()), std::vector<pid_t>{});
}

// Typst typesets text documents only when LibreOffice is missing, which the harness
// cannot arrange on a system that has it; the route runs here in-process.
TEST_F(DocsHarness, TextToPdfThroughTypstFinishesAndCancelsCleanly)
{
    const fs::path notes = make_markdown("notes.md", 3);
    const fs::path out = home.path() / "out";
    // No harness takes part here, so the test makes the output folder itself.
    fs::create_directories(out);
    // The second run adds its figures from the runner thread; the list is not read again after
    // that run starts.
    std::vector<double> progress;
    std::stop_source stop;
    JobContext job;
    job.stop = stop.get_token();
    job.progress = [&](double fraction) { progress.push_back(fraction); };
    // The last argument is the one that says whether LibreOffice can be used; false leads to
    // Typst.
    const DocRoute route = choose_doc_route("md", DocFormat::pdf, false);
    const auto outputs = run_doc_route(route, notes, out, DocFormat::pdf, std::nullopt, job);
    ASSERT_EQ(outputs, JobOutputs{out / "notes.pdf"});
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.5, 1.0}));
    EXPECT_NE(testing::pdf_text(outputs[0]).find("harbour"), std::string::npos);

    const fs::path long_md = make_markdown("long.md", 1000);
    std::string error;
    // Lets the wait below give up as soon as the run ends by itself, instead of lasting until the
    // time limit.
    std::atomic<bool> ended{false};
    std::thread runner([&] {
        // The error is turned into text inside the thread, because an exception that leaves a
        // thread's function ends the program.
        error = testing::error_text([&] { run_doc_route(route, long_md, out, DocFormat::pdf, std::nullopt, job); });
        ended = true;
    });
    // The Typst service names no file on its command line.
    EXPECT_TRUE(wait_for_process("launchers/typst-service.mjs", "launchers/typst-service.mjs", [&] {
        return ended.load();
    })) << error;
    stop.request_stop();
    // After the join, error can be read without a lock.
    runner.join();
    EXPECT_EQ(error, "Cancelled");
    // The finished output of the first run stays, and the cancelled one adds nothing beside it.
    EXPECT_EQ(names_in(out), std::vector<std::string>{"notes.pdf"});
    EXPECT_EQ(work_folders(), std::vector<fs::path>{});
    EXPECT_EQ(testing::processes_with(tmp.string()), std::vector<pid_t>{});
}

} // namespace
} // namespace ruvo
