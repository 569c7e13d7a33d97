/*
 * Checks what surrounds a call to qpdf: turning its error text into messages for the user, reading
 * page counts and split piece names, judging whether a written PDF is whole, and passing arguments
 * and job files. The parsing functions are called directly with strings. The running functions go
 * through a fixture whose install step puts a shell script in place of qpdf, so install has to
 * come before the call. That script logs what it was given, and the tests read the log back
 * afterwards.
 */
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

using testing::error_text;

TEST(ClassifyQpdfError, WrongPasswordThenNotAPdfThenUnchanged)
{
    // Matching ignores case, as "Invalid Password" and "NOT A PDF" show. The second case contains
    // both a password and a not-a-PDF phrase, and the password has to win. The last two match
    // nothing and must keep their own text.
    const std::vector<std::pair<EngineError, std::string>> cases{
        {EngineError::message("qpdf failed: qpdf: a.pdf: Invalid Password"),
         "Unsupported or damaged file: wrong password"},
        {EngineError::message("qpdf failed: invalid password | not a PDF"),
         "Unsupported or damaged file: wrong password"},
        {EngineError::message("qpdf failed: x: NOT A PDF file"),
         "Unsupported or damaged file: this file is not a valid PDF"},
        {EngineError::message("qpdf failed: qpdf: x: unable to find trailer dictionary"),
         "Unsupported or damaged file: this file is not a valid PDF"},
        {EngineError::message("qpdf failed: WARNING: x: can't find PDF header"),
         "Unsupported or damaged file: this file is not a valid PDF"},
        {EngineError::message("qpdf failed: qpdf: loop.pdf (object 2 0): Loop detected in /Pages structure "
                              "(getAllPages)"),
         "this PDF is damaged (its page tree loops)"},
        {EngineError::message("qpdf failed: out of memory"), "qpdf failed: out of memory"},
        {EngineError::io(ENOENT), EngineError::io(ENOENT).what()},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(std::string(classify_qpdf_error(error).what()), text);
}

TEST(ParsePageCount, DigitsWithOneOptionalPlus)
{
    // Whitespace around the number is dropped, but a space inside it, as in "1 2", makes it
    // invalid.
    EXPECT_EQ(parse_page_count(" 12\r\n"), 12U);
    EXPECT_EQ(parse_page_count("+7"), 7U);
    EXPECT_EQ(parse_page_count("4294967295"), 4294967295U);
    // 4294967296 is one more than the largest 32-bit count accepted above, so it has to be refused
    // rather than wrap round to 0.
    for (const char* bad : {"", "  ", "+", "-1", "1 2", "x", "4294967296", "12 pages"})
        EXPECT_EQ(error_text([&] { parse_page_count(bad); }),
                  "Unsupported or damaged file: this file is not a valid PDF")
            << bad;
}

TEST(ParseSplitPiece, ReadsThePageRangeQpdfPutsInThePieceName)
{
    const std::vector<std::pair<std::string, std::pair<std::uint32_t, std::uint32_t>>> pieces{
        {"split-01-05.pdf", {1, 5}}, {"split-007.pdf", {7, 7}}, {"split-196-200.pdf", {196, 200}}};
    for (const auto& [name, pages] : pieces) {
        // A name with one number stands for one page, so "split-007.pdf" gives 7 as both first and
        // last, with the leading zeros ignored.
        const auto piece = parse_split_piece("/w/" + name);
        ASSERT_TRUE(piece.has_value()) << name;
        EXPECT_EQ(piece->path, "/w/" + name);
        EXPECT_EQ(std::make_pair(piece->first, piece->last), pages) << name;
    }
    // Near misses: no number, a range that runs backwards, page 0, three numbers, a further
    // extension, another prefix and a stray letter. Each must yield no piece instead of a wrong
    // range.
    for (const char* other : {"split.pdf", "split-.pdf", "split-05-01.pdf", "split-0.pdf", "split-1-2-3.pdf",
                              "split-01.pdf.tmp", "other-01.pdf", "split-1x.pdf"})
        EXPECT_FALSE(parse_split_piece(std::string("/w/") + other).has_value()) << other;
}

// A program's output as a full disk leaves it, and the other ways a PDF is not whole.
TEST(CheckWrittenPdf, AWholePdfPassesAndACutEmptyOrUnreadableOneFails)
{
    ScratchDir dir;
    const std::string whole = testing::text_pdf(3);
    const fs::path good = dir.write("whole.pdf", whole);
    EXPECT_TRUE(ends_like_a_pdf(good));
    EXPECT_NO_THROW(check_written_pdf(good, {}));

    // The first three lack the end marker at the end. The last one has it after junk, which shows
    // that the marker alone does not make a file pass.
    const std::pair<const char*, std::string> broken[] = {
        {"cut in the middle", whole.substr(0, whole.size() / 2)},
        {"cut before its end marker", whole.substr(0, whole.rfind("%%EOF"))},
        {"empty", ""},
        {"an end marker after junk", "junk that is no PDF at all\n%%EOF\n"},
    };
    for (const auto& [name, bytes] : broken) {
        const fs::path pdf = dir.write("broken.pdf", bytes);
        EXPECT_EQ(error_text([&] { check_written_pdf(pdf, {}); }), "the PDF was not written completely") << name;
    }
    // A file that was never created gets the same message as one that was cut short.
    EXPECT_EQ(error_text([&] { check_written_pdf(dir / "missing.pdf", {}); }), "the PDF was not written completely");
}

// A stand-in qpdf that logs its arguments and, when given a job file, that file's
// mode and content; then it prints to standard error and exits as told.
class QpdfStandIn : public ::testing::Test
{
  protected:
    // Each argument is appended to the log as an "arg" line. For --job-json-file= the script
    // strips the option name to get the path, then logs the file's octal mode and its content
    // while the file still exists. It always prints 7 as the page count. The error text is placed
    // inside single quotes, so it must not contain one. Installing again replaces the script but
    // leaves the log as it was.
    void install(const std::string& stderr_text, int exit_code)
    {
        write_script(bin_ / "qpdf", "for a in \"$@\"; do echo \"arg $a\" >> '" + log().native() +
                                        "'; case \"$a\" in --job-json-file=*) f=\"${a#--job-json-file=}\"; "
                                        "echo \"mode $(stat -c %a \"$f\")\" >> '" +
                                        log().native() + "'; cat \"$f\" >> '" + log().native() +
                                        "';; esac; done\n"
                                        "echo 7\necho '" +
                                        stderr_text + "' >&2\nexit " + std::to_string(exit_code));
    }
    std::filesystem::path log() const { return scratch_ / "log"; }

    // The folders are declared before the two settings that use their paths, so they are built
    // first and destroyed last. The log lives in a folder apart from TMPDIR, which lets a test
    // check that nothing is left in the temporary folder.
    ScratchDir bin_;
    ScratchDir scratch_;
    ScratchDir temp_;
    ScopedEnv bin_env_{"RUVO_BIN_DIR", bin_.path()};
    ScopedEnv temp_env_{"TMPDIR", temp_.path()};
};

TEST_F(QpdfStandIn, ExitCodeThreeIsSuccessWithWarnings)
{
    install("WARNING: damaged", 3);
    // The 7 comes from the script's standard output, and the warning printed beside it must not
    // turn the run into a failure.
    EXPECT_EQ(qpdf_page_count("/d/a.pdf", {}), 7U);
    EXPECT_EQ(testing::read_file(log()), "arg --show-npages\narg /d/a.pdf\n");
}

TEST_F(QpdfStandIn, FailuresAreClassifiedByTheirText)
{
    install("qpdf: /d/a.pdf: invalid password", 2);
    EXPECT_EQ(error_text([] { run_qpdf({"x"}, {}); }), "Unsupported or damaged file: wrong password");
    install("qpdf: disk trouble", 2);
    // Text that matches no known cause keeps the general form, with the program's name in front of
    // its own words.
    EXPECT_EQ(error_text([] { run_qpdf({"x"}, {}); }), "qpdf failed: qpdf: disk trouble");
}

TEST_F(QpdfStandIn, JobFileIsPrivateAndGoneAfterwards)
{
    install("", 0);
    run_qpdf_job(qpdf_unlock_job("-secret"), "/d/in.pdf", "/o/out.pdf", {});
    const std::string log_text = testing::read_file(log());
    // Mode 600 lets only the owner read or write the file, which matters because it holds the
    // password.
    EXPECT_NE(log_text.find("mode 600\n"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find(R"("password":"-secret")"), std::string::npos);
    EXPECT_NE(log_text.find("arg /d/in.pdf\narg /o/out.pdf\n"), std::string::npos);
    // The password may appear in the job file but not among the arguments, since a process's
    // command line can be seen in the process list.
    EXPECT_EQ(log_text.find("arg -secret"), std::string::npos);
    EXPECT_TRUE(temp_.names().empty());

    install("qpdf: in.pdf: invalid password", 2);
    EXPECT_EQ(error_text([] { run_qpdf_job(qpdf_unlock_job("x"), "/d/in.pdf", "/o/out.pdf", {}); }),
              "Unsupported or damaged file: wrong password");
    // The job file has to be removed when the run throws as well, not only after a success.
    EXPECT_TRUE(temp_.names().empty());
}

TEST_F(QpdfStandIn, MissingProgramIsReportedAsItIs)
{
    ScratchDir empty;
    ScopedEnv bin("RUVO_BIN_DIR", empty.path());
    // PATH is pointed at the empty folder too, so that a qpdf installed on the machine is not
    // found instead.
    ScopedEnv path("PATH", empty.path());
    // The file name contains "not a pdf", one of the phrases that classification looks for, yet
    // the missing program must still be reported as missing.
    EXPECT_EQ(error_text([] { qpdf_page_count("/d/not a pdf.pdf", {}); }),
              "The qpdf engine is missing. Reinstall the app (developers: run `make setup`).");
}

} // namespace
} // namespace ruvo
