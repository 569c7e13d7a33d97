/*
 * Checks how an engine program is found on disk, run under a time limit and reported on when it
 * fails. Scratch folders take the place of the program folder through RUVO_BIN_DIR, and short
 * shell scripts written into them act as the programs, so each test decides the output, exit code
 * and duration. Lookup tests compare the returned path, while the failure tests compare the whole
 * text of the thrown error. A ScopedEnv is declared ahead of the calls that depend on it, because
 * it holds for its scope only.
 */
#include "engines/programs/program_runner.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/error.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

using testing::error_text;

TEST(FindProgram, PrefersTheTargetNameThenThePlainNameThenTheSubFolder)
{
    ScratchDir dir;
    ScopedEnv bin("RUVO_BIN_DIR", dir.path());
    write_script(dir / "tool" / "tool", "");
    EXPECT_EQ(find_program("tool"), dir / "tool" / "tool"); // the folder named "tool" is not the program

    ScratchDir flat;
    // This second setting of the same variable hides the first for the rest of the test, so the
    // lookup below sees the flat folder with both names side by side and has to choose the one
    // with the target suffix.
    ScopedEnv bin2("RUVO_BIN_DIR", flat.path());
    write_script(flat / "tool", "");
    write_script(flat / "tool-x86_64-linux-gnu", "");
    EXPECT_EQ(find_program("tool"), flat / "tool-x86_64-linux-gnu");
}

TEST(FindProgram, FallsBackToThePathAndNamesTheMissingEngine)
{
    ScratchDir empty;
    ScopedEnv bin("RUVO_BIN_DIR", empty.path());
    // Only the file name is compared, because the folder that holds sh depends on the machine.
    EXPECT_EQ(find_program("sh").filename(), "sh");
    EXPECT_EQ(error_text([] { find_program("no-such-engine-xyz"); }),
              "The no-such-engine-xyz engine is missing. Reinstall the app (developers: run `make setup`).");
}

TEST(FindOnPath, TakesTheFirstProgramFileInPathOrder)
{
    ScratchDir dir;
    dir.write("first/tool", "not a program"); // not executable
    std::filesystem::create_directories(dir / "second" / "tool");
    write_script(dir / "third" / "tool", "");
    write_script(dir / "fourth" / "tool", "");
    // The leading colon and the double colon add empty entries between the folders. first/tool
    // lacks the executable bit and second/tool is a directory, so both are passed over; third and
    // fourth both qualify, and the earlier one has to win.
    ScopedEnv path("PATH", ":" + (dir / "first").string() + ":" + (dir / "second").string() +
                               "::" + (dir / "third").string() + ":" + (dir / "fourth").string());
    EXPECT_EQ(find_on_path("tool"), dir / "third" / "tool");
    EXPECT_EQ(find_on_path("no-such-tool"), std::nullopt);
}

TEST(PathFolders, KeepsTheAbsoluteEntriesInOrder)
{
    // Splitting at the colons gives "/usr/bin", an empty entry, "relative", "./here",
    // "/opt/x/bin/" and a last empty entry; the two absolute ones remain. The trailing slash has
    // to survive, since std::filesystem::path compares "/opt/x/bin/" and "/opt/x/bin" as
    // different.
    EXPECT_EQ(path_folders("/usr/bin::relative:./here:/opt/x/bin/:"),
              (std::vector<std::filesystem::path>{"/usr/bin", "/opt/x/bin/"}));
    EXPECT_TRUE(path_folders("").empty());
}

TEST(FindInBinDirs, LooksUnderTheProgramsOwnSubFolder)
{
    ScratchDir dir;
    ScopedEnv bin("RUVO_BIN_DIR", dir.path());
    dir.write("pdfium/libpdfium.so", "x");
    EXPECT_EQ(find_in_bin_dirs("pdfium", "libpdfium.so"), dir / "pdfium" / "libpdfium.so");
    // The message names the program whose folder was searched, not the file that was not found in
    // it.
    EXPECT_EQ(error_text([] { find_in_bin_dirs("tesseract", "tessdata/none.traineddata"); }),
              "The tesseract engine is missing. Reinstall the app (developers: run `make setup`).");
}

TEST(RunWithLimit, FailureTextHoldsTheLastFourNonBlankLinesTrimmed)
{
    ScratchDir dir;
    const auto program =
        write_script(dir / "noisy", "for i in 1 2 3 4 5 6; do echo \"line $i\" >&2; done\n"
                                    "printf '  line 7  \\n\\n   \\nline 8\\r\\n\\n' >&2\necho out; exit 1");
    EXPECT_EQ(error_text([&] {
                  run_with_limit({program, {}}, "Pandoc", 600s, {});
              }),
              "Pandoc failed: line 5 | line 6 | line 7 | line 8");

    // With nothing printed, the message ends after "failed", without a colon.
    const auto silent = write_script(dir / "silent", "exit 2");
    EXPECT_EQ(error_text([&] { run_with_limit({silent, {}}, "Typst", 600s, {}); }), "Typst failed");
}

// A program's own words for a file it could not write are the system's: the user reads
// them as such, a full disk as a full output folder, and never a folder of theirs from
// the paths the program was given.
TEST(RunWithLimit, AFailureIsToldInTheSystemsWordsOrWithoutTheFoldersOfItsPaths)
{
    ScratchDir dir;
    const std::string full = "/home/someone/Documents/Taxes 2026/return.pdf";
    const struct {
        // The line the program prints to standard error; the field below is the complete message
        // expected for it.
        const char* says;
        std::string error;
    } cases[] = {
        {"qpdf: qpdf output: Pl_StdioFile::write: No space left on device",
         "There is not enough space in the output folder"},
        {"write failed: Disk quota exceeded", "There is not enough space in the output folder"},
        {"cannot open output: Permission denied", EngineError::io(EACCES).what()},
        {"qpdf: /home/someone/Documents/Taxes 2026/return.pdf (object 2 0): damaged | also /home/someone/Documents",
         "Tool failed: qpdf: return.pdf (object 2 0): damaged | also Documents"},
        // Node and WebAssembly under an address-space limit, and the system's own refusal.
        {"# Fatal process out of memory: Failed to reserve virtual memory for CodeRange",
         "Tool could not get the memory it needs"},
        {"FATAL ERROR: Committing semi space failed. Allocation failed - JavaScript heap out of memory",
         "Tool could not get the memory it needs"},
        {"pandoc: WebAssembly.Memory(): could not allocate memory", "Tool could not get the memory it needs"},
        {"RangeError: WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance",
         "Tool could not get the memory it needs"},
        {"mmap failed: Cannot allocate memory", "Tool could not get the memory it needs"},
    };
    for (const auto& c : cases) {
        // The text goes into the script inside single quotes, so that parentheses, colons and bars
        // reach echo unchanged. A new case must therefore not contain a single quote.
        const auto program = write_script(dir / "tool", std::string("echo '") + c.says + "' >&2; exit 2");
        EXPECT_EQ(error_text([&] {
                      // These arguments tell the runner which paths to shorten. The folder is
                      // given only behind "--out=", yet its mention is still cut to "Documents",
                      // and the full path, despite the space in it, becomes "return.pdf".
                      run_with_limit({program, {"--out=/home/someone/Documents", full}}, "Tool", 600s, {});
                  }),
                  c.error)
            << c.says;
    }
}

TEST(RunWithLimit, SucceedsWithWarningsOnStandardError)
{
    ScratchDir dir;
    // The script echoes its first argument without a newline, which shows that a leading dash
    // arrives untouched. Exit code 0 makes the text on standard error a returned warning instead
    // of a thrown failure.
    const auto program = write_script(dir / "warns", "echo warning >&2; printf '%s' \"$1\"");
    const auto output = run_with_limit({program, {"-dash"}}, "Tool", 600s, {});
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.stdout_bytes, "-dash");
    EXPECT_EQ(output.stderr_lines, std::vector<std::string>{"warning"});
}

TEST(RunWithLimit, TimeLimitAndCancelTexts)
{
    EXPECT_EQ(time_limit_message("qpdf", 600s), "qpdf took longer than 10 minutes and was stopped");
    EXPECT_EQ(time_limit_message("The AI engine", 900s), "The AI engine took longer than 15 minutes and was stopped");

    ScratchDir dir;
    const auto program = write_script(dir / "slow", "sleep 30");
    // The limit is told in whole minutes, rounded down: 600 seconds give 10, and the single second
    // here gives 0.
    EXPECT_EQ(error_text([&] {
                  run_with_limit({program, {}}, "Slow", 1s, {});
              }),
              "Slow took longer than 0 minutes and was stopped");

    std::stop_source stop;
    // The stop is requested before the run begins, so the answer must be "Cancelled" even though
    // neither the script nor the time limit has ended.
    stop.request_stop();
    EXPECT_EQ(error_text([&] { run_with_limit({program, {}}, "Slow", 600s, stop.get_token()); }), "Cancelled");
}

TEST(RunProgram, ReturnsStandardOutputOrTheFailureInTheProgramsName)
{
    ScratchDir dir;
    ScopedEnv bin("RUVO_BIN_DIR", dir.path());
    write_script(dir / "probe", "echo '{\"ok\":1}'");
    write_script(dir / "broken", "echo 'cannot open' >&2; exit 1");
    // The output comes back byte for byte, including the newline that echo adds.
    EXPECT_EQ(run_program("probe", {}, {}), "{\"ok\":1}\n");
    EXPECT_EQ(error_text([] { run_program("broken", {}, {}); }), "broken failed: cannot open");
}

TEST(PathArg, KeepsPathsThatStartWithADashFromLookingLikeOptions)
{
    // Only a dash in first place matters. "/tmp/-x.pdf" starts with a slash and cannot be taken
    // for an option, so it stays as it is.
    EXPECT_EQ(path_arg("-rf.pdf"), "./-rf.pdf");
    EXPECT_EQ(path_arg("/tmp/-x.pdf"), "/tmp/-x.pdf");
    EXPECT_EQ(path_arg("a.pdf"), "a.pdf");
}

} // namespace
} // namespace ruvo
