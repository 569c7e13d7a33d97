/*
 * Runs whole PDF jobs from JSON options to finished files, then checks the returned paths, the
 * reported progress and what is left on disk. The inputs are shared by the suite, while each test
 * gets its own output folder and a temporary folder that TMPDIR points to. Results are read back
 * with separate tools, so page order, rotation and passwords are judged from the written PDF. Two
 * tests put a shell script in place of qpdf to produce a truncated output or a run that hangs.
 */
#include "engines/pdf/pdf_job.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using Names = std::vector<std::string>;
using testing::ScopedEnv;
using testing::ScratchDir;

// Runs PDF jobs with the real qpdf on small PDFs written once for the suite.
class PdfJob : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        inputs_ = new ScratchDir;
        inputs_->write("a.pdf", testing::text_pdf(3));
        inputs_->write("b.pdf", testing::text_pdf(2));
        inputs_->write("damaged.pdf", testing::damaged_pdf(3));
        inputs_->write("notes.pdf", "these are notes, not a PDF\n");
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
    }
    static fs::path input(const std::string& name) { return inputs_->path() / name; }

    // Clears the progress first, so the recorded values belong to the latest run alone, even when
    // a test runs several jobs.
    std::vector<fs::path> run(const json& options, std::vector<fs::path> inputs = {input("a.pdf")},
                              std::stop_token stop = {})
    {
        progress_.clear();
        return run_pdf_job(
            inputs, out_.path(), options, [this](double p) { progress_.push_back(p); }, stop);
    }
    // Gives the message of an EngineError, or an empty string when the job succeeds. An exception
    // of another type passes through and fails the test.
    std::string failure(const json& options, std::vector<fs::path> inputs = {input("a.pdf")})
    {
        try {
            run(options, std::move(inputs));
        } catch (const EngineError& error) {
            return error.what();
        }
        return "";
    }
    // Nothing of a failed or cancelled job may stay: no output, no ".part", no work folder.
    void expect_nothing_left(const Names& outputs_before = {}) const
    {
        // A test that already made files passes their names, so the check also proves that the
        // failed job left those in place.
        EXPECT_EQ(out_.names(), outputs_before);
        EXPECT_EQ(work_folders(), 0);
    }
    // Counts by prefix, so other entries in the temporary folder do not matter.
    long work_folders() const
    {
        const Names names = temp_.names();
        return std::count_if(names.begin(), names.end(),
                             [](const std::string& n) { return n.starts_with("ruvo-work-"); });
    }

    // Static because gtest builds a new fixture object for each test, while these files must last
    // for the whole suite.
    static inline ScratchDir* inputs_ = nullptr;
    ScratchDir out_;
    ScratchDir temp_;
    // Must stay below temp_, whose path it reads while being constructed. Members are destroyed in
    // reverse order, so this one also goes before the folder does.
    ScopedEnv temp_env_{"TMPDIR", temp_.path()};
    std::vector<double> progress_;
};

TEST(PdfJobEngine, NamesThePasswordSecret)
{
    const JobEngine engine = pdf_job_engine({}, {});
    // The secret is named even when the password is empty or the operation has none, so the answer
    // does not depend on the options' content.
    for (const char* options :
         {R"({"op":"protect","password":"pw"})", R"({"op":"unlock","password":""})", R"({"op":"merge"})"})
        EXPECT_EQ(engine.plan(json::parse(options)).secret_options, Names{"password"}) << options;
}

TEST_F(PdfJob, MergeJoinsTheFilesInOrderUnderTheFirstName)
{
    const auto outputs = run({{"op", "merge"}}, {input("a.pdf"), input("b.pdf")});
    ASSERT_EQ(outputs, std::vector<fs::path>{out_ / "a (merged).pdf"});
    EXPECT_EQ(testing::page_count(outputs[0]), 5);
    // The first file has three pages, so page 4 of the result must be the first page of the second
    // file.
    EXPECT_NE(testing::page_text(outputs[0], 4).find("Page 1"), std::string::npos);
    EXPECT_EQ(progress_, std::vector<double>{1.0});

    // A taken name gets the next free number.
    EXPECT_EQ(run({{"op", "merge"}}, {input("a.pdf"), input("b.pdf")}),
              std::vector<fs::path>{out_ / "a (merged) (1).pdf"});
    EXPECT_EQ(out_.names(), (Names{"a (merged) (1).pdf", "a (merged).pdf"}));
}

// A qpdf that notes each run and writes the first input, whole or cut short, as its output.
TEST_F(PdfJob, MergeRunsQpdfOnceAndNamesNoOutputCutShort)
{
    ScratchDir bin;
    const fs::path log = bin / "log";
    const auto install = [&](const std::string& write) {
        // The empty loop leaves the script's last argument in $last, which is where the job puts
        // the output path. The inputs and options before it are ignored.
        testing::write_script(bin / "qpdf", "echo run >> '" + log.native() + "'\nfor last; do :; done\n" + write +
                                                " '" + input("a.pdf").native() + "' > \"$last\"");
    };
    ScopedEnv bin_env("RUVO_BIN_DIR", bin.path());

    install("cat");
    EXPECT_EQ(run({{"op", "merge"}}, {input("a.pdf"), input("b.pdf")}), std::vector<fs::path>{out_ / "a (merged).pdf"});
    // One line in the log means one start of qpdf, so the finished output is not checked by
    // running qpdf a second time.
    EXPECT_EQ(testing::read_file(log), "run\n");

    // head succeeds although it copies only 400 bytes, so the exit code cannot reveal the damage
    // and the job has to notice it in the output itself.
    install("head -c 400");
    EXPECT_EQ(failure({{"op", "merge"}}, {input("a.pdf"), input("b.pdf")}), "the PDF was not written completely");
    expect_nothing_left({"a (merged).pdf"});
}

TEST_F(PdfJob, SplitNamesEachGroupByItsPages)
{
    const auto outputs = run(json::parse(R"({"op": "split", "mode": {"kind": "ranges", "ranges": "1-2, z"}})"));
    ASSERT_EQ(outputs, (std::vector<fs::path>{out_ / "a (pages 1-2).pdf", out_ / "a (pages 3).pdf"}));
    EXPECT_EQ(testing::page_count(outputs[0]), 2);
    EXPECT_EQ(testing::page_count(outputs[1]), 1);
    EXPECT_NE(testing::page_text(outputs[1], 1).find("Page 3"), std::string::npos);
    // Each of the two groups adds its share, 1/2 and then 2/2, and the end of the job reports 1.0
    // once more.
    EXPECT_EQ(progress_, (std::vector<double>{0.5, 1.0, 1.0}));

    // The piece "2" is valid, but the bad "4" stops the job before either group is written, so the
    // folder still holds the two earlier files.
    EXPECT_EQ(failure(json::parse(R"({"op": "split", "mode": {"kind": "ranges", "ranges": "2, 4"}})")),
              "Invalid options: \"4\" is outside pages 1-3");
    EXPECT_EQ(out_.names().size(), 2U);
}

TEST_F(PdfJob, SplitCountsThePagesOfAFileQpdfRepairsWithWarnings)
{
    // Three pages in groups of two leave a short last group, which is labelled "3" without a dash.
    const auto outputs =
        run(json::parse(R"({"op": "split", "mode": {"kind": "everyN", "n": 2}})"), {input("damaged.pdf")});
    ASSERT_EQ(outputs, (std::vector<fs::path>{out_ / "damaged (pages 1-2).pdf", out_ / "damaged (pages 3).pdf"}));
    EXPECT_EQ(testing::page_count(outputs[0]), 2);
}

TEST_F(PdfJob, PagesReordersAndRotatesTheResultsPages)
{
    const auto outputs = run(json::parse(R"({"op": "pages", "pages": [{"page": 3, "rotate": 90}, {"page": 1}]})"));
    ASSERT_EQ(outputs, std::vector<fs::path>{out_ / "a (edited).pdf"});
    // Rotations are listed in the order of the result: source page 3, turned by 90, comes first,
    // and page 1 follows unturned.
    EXPECT_EQ(testing::page_rotations(outputs[0]), (std::vector<int>{90, 0}));
    EXPECT_NE(testing::page_text(outputs[0], 1).find("Page 3"), std::string::npos);
}

TEST_F(PdfJob, PagesBeyondTheDocumentWriteNothing)
{
    EXPECT_EQ(failure(json::parse(R"({"op": "pages", "pages": [{"page": 1}, {"page": 12}]})")),
              "Invalid options: this PDF has only 3 pages");
    // Page 1 exists, yet no progress is reported, so the page numbers are checked before any work
    // counts as done.
    EXPECT_TRUE(progress_.empty());
    expect_nothing_left();
}

TEST_F(PdfJob, ProtectThenUnlockWithAPasswordThatLooksLikeAnOption)
{
    const auto locked = run({{"op", "protect"}, {"password", "--x"}});
    ASSERT_EQ(locked, std::vector<fs::path>{out_ / "a (protected).pdf"});
    // Without the password qpdf cannot open the file, which page_count reports as -1.
    EXPECT_EQ(testing::page_count(locked[0]), -1);
    EXPECT_EQ(testing::page_count(locked[0], "--x"), 3);
    EXPECT_EQ(work_folders(), 0);

    // The wrong password starts with a dash too, so it must reach qpdf as a password and not be
    // refused as an unknown option.
    const std::string wrong = failure({{"op", "unlock"}, {"password", "-x"}}, locked);
    EXPECT_EQ(wrong, "Unsupported or damaged file: wrong password");
    expect_nothing_left({"a (protected).pdf"});

    const auto unlocked = run({{"op", "unlock"}, {"password", "--x"}}, locked);
    // The new suffix is added to the input's whole stem, so the earlier "(protected)" stays in the
    // name.
    ASSERT_EQ(unlocked, std::vector<fs::path>{out_ / "a (protected) (unlocked).pdf"});
    EXPECT_EQ(testing::page_count(unlocked[0]), 3);
}

TEST_F(PdfJob, CompressKeepsEveryPageAtEachLevel)
{
    testing::use_test_programs(); // compress looks at the pictures through PDFium
    for (const char* level : {"high", "medium", "low"}) {
        const auto outputs = run({{"op", "compress"}, {"level", level}});
        ASSERT_EQ(outputs.size(), 1U);
        EXPECT_EQ(testing::page_count(outputs[0]), 3) << level;
    }
    // The three runs share one base name, so the second and third get numbers. The numbered names
    // come first in the list because a space sorts before a dot.
    EXPECT_EQ(out_.names(), (Names{"a (compressed) (1).pdf", "a (compressed) (2).pdf", "a (compressed).pdf"}));
}

TEST_F(PdfJob, RepairWritesACleanFile)
{
    const auto outputs = run({{"op", "repair"}}, {input("damaged.pdf")});
    ASSERT_EQ(outputs, std::vector<fs::path>{out_ / "damaged (repaired).pdf"});
    // Exit code 0 is stricter than page_count, which also accepts 3, the code qpdf gives for a
    // file it read with warnings.
    EXPECT_EQ(testing::run_tool("qpdf", {"--check", outputs[0].native()}).exit_code, 0);
}

TEST_F(PdfJob, AFileThatIsNoPdfIsNamedSo)
{
    // The good first file does not hide the bad second one: the merge fails as a whole and writes
    // nothing.
    EXPECT_EQ(failure({{"op", "merge"}}, {input("a.pdf"), input("notes.pdf")}),
              "Unsupported or damaged file: this file is not a valid PDF");
    EXPECT_EQ(failure({{"op", "split"}, {"mode", {{"kind", "every"}}}}, {input("notes.pdf")}),
              "Unsupported or damaged file: this file is not a valid PDF");
    expect_nothing_left();
}

TEST_F(PdfJob, FrameChecksAndOperationsNotBuiltYet)
{
    EXPECT_EQ(failure({{"op", "merge"}}, {}), "no input");
    EXPECT_EQ(failure({{"op", "compare"}}), "Invalid options: choose exactly two PDFs to compare");
    EXPECT_EQ(failure({{"op", "split"}, {"mode", {{"kind", "everyN"}, {"n", 0}}}}),
              "Invalid options: pages per file must be at least 1");
    const std::vector<json> not_built{
        {{"op", "scan"}, {"languages", {"eng"}}},
    };
    for (const json& options : not_built) {
        const std::string op = options["op"];
        EXPECT_EQ(failure(options), "\"" + op + "\" is not available in this version yet");
    }
    EXPECT_TRUE(progress_.empty());
    expect_nothing_left();
}

TEST_F(PdfJob, ToImagesWritesOnePicturePerPageThroughPdfium)
{
    testing::use_test_programs();
    const auto outputs = run({{"op", "toImages"}, {"format", "png"}, {"dpi", 72}});
    EXPECT_EQ(outputs, (std::vector<fs::path>{out_ / "a p01.png", out_ / "a p02.png", out_ / "a p03.png"}));
    // Only the final value is compared, so the steps in between may change without breaking this
    // test.
    EXPECT_EQ(progress_.back(), 1.0);
    EXPECT_EQ(out_.names(), (Names{"a p01.png", "a p02.png", "a p03.png"}));
}

// A qpdf that writes part of its output and then hangs, so the job can be cancelled while it runs.
TEST_F(PdfJob, CancelWhileQpdfRunsLeavesNothing)
{
    ScratchDir bin;
    // exec replaces the shell with sleep, so stopping the started process stops the sleep itself
    // and leaves no child running on.
    testing::write_script(bin / "qpdf", "for last; do :; done\necho partial > \"$last\"\nexec sleep 30");
    ScopedEnv bin_env("RUVO_BIN_DIR", bin.path());

    for (const json& options : {json{{"op", "merge"}}, json{{"op", "protect"}, {"password", "p"}}}) {
        std::stop_source stop;
        std::string error;
        std::thread job([&] {
            // The error has to be caught inside the thread, since an exception leaving a thread's
            // function ends the whole program.
            try {
                run(options, {input("a.pdf")}, stop.get_token());
            } catch (const EngineError& e) {
                error = e.what();
            }
        });
        // Waits until a file shows up in the output folder, which proves the job is under way and
        // has something to clean up when the stop comes.
        while (out_.names().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
        job.join();
        // Reading the message here is free of races because join has already returned.
        EXPECT_EQ(error, "Cancelled");
        expect_nothing_left();
    }
}

} // namespace
} // namespace ruvo
