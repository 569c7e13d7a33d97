/*
 * Checks how Tesseract is called: the order of its arguments, the search for its language data,
 * and what counts as a finished run. The fixture lays out a program folder with empty-handed data
 * files, and the tests add a shell script as the program. Those scripts pick out their arguments
 * by position, so they depend on the order that the argument tests fix: the output base is the
 * fourth and the first output format the ninth.
 */
#include "engines/programs/tesseract.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/error.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

TEST(TesseractArgs, NameTheDataThePictureTheBaseTheLanguagesAndTheOutputs)
{
    const std::vector<std::string> pdf_only{"--tessdata-dir", "/data", "/w/p0001.jpg", "/w/o0001", "-l", "eng",
                                            "--dpi",          "300",   "pdf"};
    EXPECT_EQ(tesseract_args("/data", "/w/p0001.jpg", "/w/o0001", {OcrLanguage::Eng}, false), pdf_only);

    // The languages are passed with Amh first but come out as "eng+amh", so the order does not
    // follow the caller's. The picture's leading dash gets "./" in front, and the true at the end
    // adds "txt" after "pdf".
    const auto both = tesseract_args("/data", "-scan.png", "/w/o0002", {OcrLanguage::Amh, OcrLanguage::Eng}, true);
    const std::vector<std::string> expected{"--tessdata-dir", "/data", "./-scan.png", "/w/o0002", "-l",
                                            "eng+amh",        "--dpi", "300",         "pdf",      "txt"};
    EXPECT_EQ(both, expected);
}

TEST(TesseractArgs, TheStdoutFormNamesThePictureThenStdout)
{
    // "stdout" takes the place of the output base, and no output format follows the resolution.
    const std::vector<std::string> expected{"--tessdata-dir", "/data", "./-region.png", "stdout", "-l", "eng+amh",
                                            "--dpi",          "300"};
    EXPECT_EQ(tesseract_stdout_args("/data", "-region.png", {OcrLanguage::Amh, OcrLanguage::Eng}), expected);
}

// A program folder holding "tesseract/tessdata" with the data files named.
class TesseractFolder : public ::testing::Test
{
  protected:
    // Calling this again adds data files to those already there and returns the same folder, which
    // lets a test supply a missing language later.
    fs::path tessdata_with(const std::vector<std::string>& codes)
    {
        const fs::path tessdata = bin / "tesseract" / "tessdata";
        fs::create_directories(tessdata);
        for (const auto& code : codes)
            bin.write("tesseract/tessdata/" + code + ".traineddata", "data");
        return tessdata;
    }

    // Declared before the setting below, whose initializer needs its path.
    ScratchDir bin;
    ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().string()};
};

TEST_F(TesseractFolder, FindsTheDataFolderOrNamesTheMissingLanguage)
{
    const fs::path tessdata = tessdata_with({"eng"});
    EXPECT_EQ(find_tesseract({OcrLanguage::Eng}), tessdata);
    EXPECT_EQ(error_text([] { find_tesseract({OcrLanguage::Amh}); }),
              "OCR language data for amh is missing. Reinstall the app.");
    // English is present here, so only the language without data is named.
    EXPECT_EQ(error_text([] {
                  find_tesseract({OcrLanguage::Eng, OcrLanguage::Amh});
              }),
              "OCR language data for amh is missing. Reinstall the app.");
    tessdata_with({"amh"});
    EXPECT_EQ(find_tesseract({OcrLanguage::Eng, OcrLanguage::Amh}), tessdata);
}

TEST_F(TesseractFolder, WithoutEnglishDataTheEngineIsMissing)
{
    // The folder exists and holds the very language asked for, but without the English file it
    // does not count as an engine's data folder, so the message speaks of the engine and not of
    // the language.
    tessdata_with({"amh"});
    ScopedEnv no_path("PATH", "");
    EXPECT_EQ(error_text([] { find_tesseract({OcrLanguage::Amh}); }),
              "The tesseract engine is missing. Reinstall the app (developers: run `make setup`).");
}

// Stand-ins for the program that answer the way a broken Tesseract does.
TEST_F(TesseractFolder, AFailedRunOrOneThatWritesNoPdfIsReportedWithWhatItSaid)
{
    const fs::path tessdata = tessdata_with({"eng"});
    struct Case {
        const char* script;
        const char* expected;
    };
    // Exit code 0 is not enough for success: the second and third scripts end normally but leave
    // no PDF. The second also shows that the message takes in standard error first and then
    // standard output.
    const Case cases[] = {
        {"echo 'Error opening data file' >&2\necho 'Failed loading language' >&2\nexit 1",
         "Tesseract failed: Error opening data file | Failed loading language"},
        {"echo 'Warning: low resolution' >&2\necho 'Estimating resolution' \nexit 0",
         "Tesseract failed: Warning: low resolution | Estimating resolution"},
        {"exit 0", "Tesseract failed"},
        {"touch \"$4.txt\"\nexit 0", "Tesseract failed"}, // the text alone is not enough
    };
    for (const Case& c : cases) {
        write_script(bin / "tesseract" / "tesseract", c.script);
        EXPECT_EQ(
            error_text([&] { run_tesseract(bin / "page.jpg", bin / "o0001", tessdata, {OcrLanguage::Eng}, true, {}); }),
            c.expected)
            << c.script;
    }
}

TEST_F(TesseractFolder, SucceedsWhenThePdfIsWritten)
{
    const fs::path tessdata = tessdata_with({"eng"});
    // "$4" is the output base and "$9" the first output format. The PDF is written only if that
    // format is pdf, so a change in the argument order makes the run fail.
    write_script(bin / "tesseract" / "tesseract", "[ \"$9\" = pdf ] && echo pdf > \"$4.pdf\"\nexit 0");
    EXPECT_EQ(error_text([&] { run_tesseract(bin / "p.jpg", bin / "o0001", tessdata, {OcrLanguage::Eng}, false, {}); }),
              "");
    EXPECT_TRUE(fs::exists(bin / "o0001.pdf"));
}

// Its own threads are limited to one, whichever way it is run.
TEST_F(TesseractFolder, RunsWithOneThread)
{
    const fs::path tessdata = tessdata_with({"eng"});
    // The caller's environment asks for 8 threads, so reading 1 below shows that the value was
    // replaced for the program and not merely inherited.
    const ScopedEnv many("OMP_THREAD_LIMIT", "8");
    // The script records the limit it sees, then writes a PDF unless its fourth argument is
    // "stdout". The "read" it prints is what the second way of running returns.
    write_script(bin / "tesseract" / "tesseract",
                 "printf '%s' \"$OMP_THREAD_LIMIT\" > \"" + (bin / "threads").string() +
                     "\"\n[ \"$4\" = stdout ] || echo pdf > \"$4.pdf\"\nprintf 'read'\n");
    run_tesseract(bin / "p.jpg", bin / "o0001", tessdata, {OcrLanguage::Eng}, false, {});
    EXPECT_EQ(testing::read_file(bin / "threads"), "1");
    // Without this, the file from the first run could satisfy the check after the second.
    fs::remove(bin / "threads");
    EXPECT_EQ(run_tesseract_stdout(bin / "p.jpg", tessdata, {OcrLanguage::Eng}, {}), "read");
    EXPECT_EQ(testing::read_file(bin / "threads"), "1");
}

TEST_F(TesseractFolder, AStopKillsTheRunningProgram)
{
    const fs::path tessdata = tessdata_with({"eng"});
    // The shell writes its own process id and then becomes sleep through exec, which keeps that
    // id. The recorded id is therefore the program itself and not a parent that has already gone.
    write_script(bin / "tesseract" / "tesseract", "echo $$ > \"" + (bin / "pid").string() + "\"\nexec sleep 60");
    std::stop_source stop;
    std::string error;
    // Declared after the stop source and the error text, so an early return from the test joins
    // the thread while both still exist.
    std::jthread run([&] {
        error = error_text([&] {
            run_tesseract(bin / "p.jpg", bin / "o0001", tessdata, {OcrLanguage::Eng}, false, stop.get_token());
        });
    });
    // The id is written by the script itself, so having it means that the program has started and
    // the stop below reaches a running process.
    const auto pid = testing::read_pid_file(bin / "pid");
    ASSERT_TRUE(pid);
    stop.request_stop();
    // The error text is written by the other thread and may be read only after this join.
    run.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_TRUE(testing::process_ends_soon(*pid));
}

} // namespace
} // namespace ruvo
