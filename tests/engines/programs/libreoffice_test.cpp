/*
 * Tests how soffice is found, named, given its arguments and run, mostly with shell scripts
 * standing in for the real program. The first tests check pure helpers through tables of inputs
 * and results. The LibreOfficeToPdf fixture then runs whole conversions in a scratch folder and
 * looks at the PDF, the error words and whether the profile survives. Conversions share one
 * profile and take turns through LIBREOFFICE_LOCK, so several tests hold that lock themselves to
 * keep a conversion waiting at a known point. The last test covers the queue behind such a lock.
 */
#include "engines/programs/libreoffice.h"
#include "sheets/read.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/libreoffice_lock.h"
#include "support/held_memory.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;

TEST(IsSofficePath, JudgesTheFileStemOnly)
{
    // The last extension is dropped and the rest must equal soffice in any letter case. So
    // soffice.exe.lnk fails, as its stem is soffice.exe, and .soffice fails because a leading dot
    // starts no extension. A trailing slash leaves no file name to judge.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/soffice", true},
        {"/opt/lo/SOFFICE.EXE", true},
        {"/x/soffice.bin", true},
        {"soffice", true},
        {"/x/libreoffice", false},
        {"/x/.soffice", false},
        {"/x/soffice.exe.lnk", false},
        {"", false},
        {"/", false},
        {"/x/..", false},
        {"/x/soffice/", false},
        {"/x/Soffice", true},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(is_soffice_path(path), expected) << path;
}

TEST(StandardSofficeLocations, SystemPlacesThenNewestOptInstallThenPath)
{
    ScratchDir root;
    // Compared as text, libreoffice7.6 would sort above libreoffice24.8; the expected order needs
    // the versions compared as numbers. The folder named other must not be listed.
    for (const char* name : {"libreoffice7.6", "libreoffice24.2", "libreoffice24.8", "other"}) {
        fs::create_directories(root / "opt" / name);
    }
    // Nothing is installed in these folders, so the list names candidates without checking that
    // they exist. From PATH only the absolute entries /a and /b remain; the relative and the empty
    // one are dropped.
    const std::vector<fs::path> expected = {
        root / "usr/bin/soffice",
        root / "usr/lib/libreoffice/program/soffice",
        root / "opt/libreoffice24.8/program/soffice",
        root / "opt/libreoffice24.2/program/soffice",
        root / "opt/libreoffice7.6/program/soffice",
        "/a/soffice",
        "/b/soffice",
    };
    EXPECT_EQ(standard_soffice_locations(root.path(), "/a:relative::/b"), expected);
}

TEST(FindSoffice, TakesAGoodConfiguredPathElseSearches)
{
    ScratchDir dir;
    const auto configured = write_script(dir / "LO" / "program" / "SOFFICE.BIN", "exit 0");
    // An executable whose stem is not soffice, and below it a folder that has the right name but
    // is no file: each fails a different part of the check.
    const auto not_soffice = write_script(dir / "libreoffice", "exit 0");
    fs::create_directories(dir / "folder" / "soffice");
    EXPECT_EQ(find_soffice(configured), configured);
    EXPECT_EQ(detect_libreoffice(configured.native()), configured.native());

    // A wrong configured path does not stop detection: the system search answers.
    ScopedEnv path("PATH", (dir / "bin").native());
    // The machine running the test may have a real LibreOffice, so the result of a plain search is
    // taken as the yardstick instead of assuming nothing is found.
    const auto searched = find_soffice(std::nullopt);
    for (const fs::path& wrong : {not_soffice, dir / "folder" / "soffice", dir / "missing" / "soffice"}) {
        EXPECT_EQ(find_soffice(wrong), searched) << wrong;
    }
    const auto on_path = write_script(dir / "bin" / "soffice", "exit 0");
    // A system install found earlier still wins, because PATH is searched last; without one the
    // script just put on PATH is the answer.
    EXPECT_EQ(find_soffice(std::nullopt), searched ? searched : on_path);
    EXPECT_EQ(detect_libreoffice(std::nullopt), nlohmann::json((searched ? *searched : on_path).native()));
}

TEST(LibreOfficeProfile, FolderAndUrl)
{
    EXPECT_EQ(libreoffice_profile_dir(fs::path("/home/u/.local/share"), "/tmp/w"),
              "/home/u/.local/share/ruvotools/libreoffice-profile");
    // With no data home the profile goes into the conversion's work folder.
    EXPECT_EQ(libreoffice_profile_dir(std::nullopt, "/tmp/w"), "/tmp/w/profile");

    // Bytes outside letters, digits and a few plain marks are percent-encoded one by one, so é
    // becomes %C3%A9 from its two UTF-8 bytes and a literal percent sign becomes %25. In a Windows
    // path the backslashes turn into slashes and the drive letter gets a slash in front.
    const std::pair<std::string, std::string> urls[] = {
        {"/home/Test User/é%/libreoffice-profile", "file:///home/Test%20User/%C3%A9%25/libreoffice-profile"},
        {"C:\\Users\\Test User\\AppData\\Local\\ruvotools\\libreoffice-profile",
         "file:///C:/Users/Test%20User/AppData/Local/ruvotools/libreoffice-profile"},
        {"", "file:///"},
        {"/a-b_c.d~e/+#?", "file:///a-b_c.d~e/%2B%23%3F"},
    };
    for (const auto& [folder, url] : urls)
        EXPECT_EQ(profile_url(folder), url) << folder;
}

TEST(SofficeArgs, ProfileFirstFilterAfterTheSwitchesInputLast)
{
    EXPECT_EQ(
        soffice_args("/in/report.docx", "/w/out", "/p", "pdf", std::nullopt),
        (std::vector<std::string>{"-env:UserInstallation=file:///p", "--headless", "--norestore", "--nolockcheck",
                                  "--nodefault", "--convert-to", "pdf", "--outdir", "/w/out", "/in/report.docx"}));
    // An input starting with a dash would be taken for a switch, so it is passed as ./-x.pdf. The
    // output filter keeps its spaces within one argument, as no shell splits it.
    EXPECT_EQ(soffice_args("-x.pdf", "/w/out", "/p", "docx:MS Word 2007 XML", "writer_pdf_import"),
              (std::vector<std::string>{"-env:UserInstallation=file:///p", "--headless", "--norestore", "--nolockcheck",
                                        "--nodefault", "--infilter=writer_pdf_import", "--convert-to",
                                        "docx:MS Word 2007 XML", "--outdir", "/w/out", "./-x.pdf"}));
}

// LibreOffice shows the name it is handed (a CSV file's sheet is named after it), so a
// document keeps its own name unless LibreOffice could not take it.
TEST(OfficeInputName, TheDocumentsOwnNameUnlessTooLongOrNotPlainText)
{
    // The limit lies at 200 bytes with the extension: 196 letters plus .txt is kept, 197 plus .txt
    // becomes document.txt. A replaced name keeps its extension, since that tells the format, but
    // an extension of 17 letters is dropped as well. Invalid UTF-8, a line break or a leading dot
    // also lead to the replacement, while Cyrillic letters do not.
    const std::pair<fs::path, fs::path> cases[] = {
        {"/in/Budget 2026.csv", "Budget 2026.csv"},
        {"/in/report.final.docx", "report.final.docx"},
        {"/in/Пример.odt", "Пример.odt"},
        {"/in/" + std::string(196, 'n') + ".txt", std::string(196, 'n') + ".txt"},
        {"/in/" + std::string(197, 'n') + ".txt", "document.txt"},
        {"/in/" + std::string(251, 'n') + ".docx", "document.docx"},
        {"/in/bad\xff.docx", "document.docx"},
        {"/in/line\nbreak.csv", "document.csv"},
        {"/in/.hidden.csv", "document.csv"},
        {"/in/a." + std::string(17, 'x'), "document"},
        {"/in/README", "README"},
    };
    for (const auto& [input, name] : cases)
        EXPECT_EQ(office_input_name(input), name) << input;
}

TEST(CsvImportFilter, CarriesTheDetectedSeparatorAndCharacterSet)
{
    // The first number is the separator's character code, such as 44 for a comma, 59 for a
    // semicolon, 9 for a tab and 124 for a bar; 34 is the double quote. The third is 76 for valid
    // UTF-8 and 12 otherwise. In the tab case two tabs outweigh one comma, and the cut sequence
    // shows that the character set is not judged by the first line alone.
    const std::pair<std::string, std::string> cases[] = {
        {"a,b\n", "Text - txt - csv (StarCalc):44,34,76,1"},
        {"\xEF\xBB\xBF\xC3\x96stra;\xE2\x82\xAC;x\n", "Text - txt - csv (StarCalc):59,34,76,1"},
        {"a\tb\tc,d\n", "Text - txt - csv (StarCalc):9,34,76,1"},
        {"a|b|c\n", "Text - txt - csv (StarCalc):124,34,76,1"},
        {"\xD6stra,b\n", "Text - txt - csv (StarCalc):44,34,12,1"}, // not UTF-8
        {"a,b\n\xC3\n", "Text - txt - csv (StarCalc):44,34,12,1"},  // a cut sequence after the first line
        {"", "Text - txt - csv (StarCalc):44,34,76,1"},
    };
    for (const auto& [bytes, filter] : cases)
        EXPECT_EQ(csv_import_filter(detect_csv_dialect(bytes)), filter) << bytes;
}

// A stand-in soffice: finds --outdir and the input, then runs `body` with $out and $stem set.
fs::path stand_in_soffice(const ScratchDir& dir, const std::string& body)
{
    // Relies on the argument order of soffice_args: the input comes last and the output folder
    // directly follows --outdir. Only the last extension is cut, so report.final.docx gives the
    // stem report.final.
    return write_script(dir / "bin" / "soffice", "for a; do last=$a; done\n"
                                                 "prev=; for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                                                 "name=${last##*/}; stem=${name%.*}\n" +
                                                     body);
}

class LibreOfficeToPdf : public ::testing::Test
{
  protected:
    // Must stay the first member, because the ones below are initialised from it in order of
    // declaration.
    ScratchDir dir;
    // Moves the data home into the scratch folder, so conversions use, and may delete, the profile
    // named below and not the user's own.
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").native()};
    fs::path profile = dir / "data" / "ruvotools" / "libreoffice-profile";
    fs::path input = dir.write("in/report.final.docx", "doc");
    fs::path destination = dir / "result.pdf";
    fs::path work = dir / "work";

    // The profile exists before each test, so finding it gone afterwards means that the run
    // deleted it.
    void SetUp() override { fs::create_directories(profile); }
};

TEST_F(LibreOfficeToPdf, CopiesThePdfNamedAfterTheInputsStem)
{
    // The script writes report.final.pdf into the output folder while the test asks for
    // result.pdf, so the copy has to find the PDF by the input's stem. The doubled percent sign is
    // printf's way to print one.
    const auto soffice = stand_in_soffice(dir, "mkdir -p \"$out\" && printf '%%PDF' > \"$out/$stem.pdf\"");
    libreoffice_to_pdf(soffice, input, destination, work, {});
    EXPECT_EQ(read_file(destination), "%PDF");
    EXPECT_TRUE(fs::exists(profile));
}

TEST_F(LibreOfficeToPdf, ExitZeroWithoutAPdfIsAFailureThatKeepsTheProfile)
{
    // The first script writes nothing and the second an empty PDF. Both exit with zero, so success
    // has to be judged by the file and not by the exit status.
    for (const std::string body : {"exit 0", "mkdir -p \"$out\" && : > \"$out/$stem.pdf\""}) {
        const auto soffice = stand_in_soffice(dir, body);
        EXPECT_EQ(error_text([&] { libreoffice_to_pdf(soffice, input, destination, work, {}); }),
                  "LibreOffice did not produce a PDF. The file may be damaged or password-protected.");
        EXPECT_TRUE(fs::exists(profile));
        EXPECT_FALSE(fs::exists(destination));
    }
}

TEST_F(LibreOfficeToPdf, AFailedRunDeletesTheProfile)
{
    // A non-zero exit is treated differently from a missing PDF: the words from stderr go into the
    // message and the profile is removed, so that a broken one cannot spoil the next run.
    const auto soffice = stand_in_soffice(dir, "echo 'Error: source file could not be loaded' >&2; exit 1");
    EXPECT_EQ(error_text([&] { libreoffice_to_pdf(soffice, input, destination, work, {}); }),
              "LibreOffice failed: Error: source file could not be loaded");
    EXPECT_FALSE(fs::exists(profile));
}

// soffice run on its own may take what a warm LibreOffice may take, and so may every
// program it starts; it has no more.
TEST_F(LibreOfficeToPdf, SofficeRunsUnderTheOfficesMemoryLimit)
{
    const std::optional<std::uint64_t> limit = office_memory_limit();
    ASSERT_TRUE(limit.has_value());
    // soffice sees its profile: it writes there what it was given.
    const fs::path seen = profile / "data-limit";
    // The limit is read in a shell started by the script, which shows that child processes inherit
    // it. ulimit counts in units of 1024 bytes, hence the division below: 2 GiB would be printed
    // as 2097152.
    const auto soffice = stand_in_soffice(dir, "sh -c 'ulimit -d' > '" + seen.native() +
                                                   "'\nmkdir -p \"$out\" && printf '%%PDF' > \"$out/$stem.pdf\"");
    libreoffice_to_pdf(soffice, input, destination, work, {});
    EXPECT_EQ(read_file(seen), std::to_string(*limit / 1024) + "\n");
}

// LibreOffice past its memory limit crashes as it may on a damaged document, and says
// nothing that tells the two apart: the words name both. Other failures keep their own.
TEST_F(LibreOfficeToPdf, ACrashUnderTheMemoryLimitSaysDamagedOrTooLarge)
{
    for (const char* signal : {"SEGV", "ABRT"}) {
        SCOPED_TRACE(signal);
        // The script kills itself, so the run ends by a signal and not with an exit status. Its
        // stderr line must not show up in the message.
        const auto soffice =
            stand_in_soffice(dir, std::string("echo 'Unspecified Application Error' >&2; kill -") + signal + " $$");
        EXPECT_EQ(error_text([&] { libreoffice_to_pdf(soffice, input, destination, work, {}); }),
                  "this document is damaged or needs more memory than the app allows");
        EXPECT_FALSE(fs::exists(profile));
        EXPECT_FALSE(fs::exists(destination));
        // The crash removed the profile; without a new one the check in the second round would
        // pass whatever that run did.
        fs::create_directories(profile);
    }
}

// soffice run on its own holds its memory limit of the jobs' budget while it converts, as a
// warm LibreOffice does, and not while it waits for its turn: with 2 GiB of a budget of 8,
// a job that starts meanwhile is handed the 6 GiB it leaves; before and after, the whole.
TEST_F(LibreOfficeToPdf, SofficeHoldsItsMemoryLimitOfTheJobsBudgetOnceItHasItsTurn)
{
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const MachineBudget budget{8 * kGiB, 4};
    MachineShares machine;
    // soffice sees its profile: it converts once the test leaves a file there.
    const fs::path go_on = profile / "go-on";
    const auto soffice = stand_in_soffice(dir, "while [ ! -e '" + go_on.native() +
                                                   "' ]; do sleep 0.01; done\n"
                                                   "mkdir -p \"$out\" && printf '%%PDF' > \"$out/$stem.pdf\"");
    // Taking the lock first keeps the conversion in line until the test lets it go.
    std::optional<FifoMutex::Guard> other_conversion(LIBREOFFICE_LOCK.lock({}));
    std::string error;
    std::jthread converting([&] {
        error = error_text([&] { run_soffice(soffice, input, work, "pdf", std::nullopt, {}, 2 * kGiB, &machine); });
    });
    // queued() counts the holder as well as those waiting, so two means the test's own guard and
    // the conversion behind it.
    while (LIBREOFFICE_LOCK.queued() < 2)
        std::this_thread::sleep_for(1ms);
    // The conversion is waiting and must not have taken its share yet: a new job still gets all 8
    // GiB.
    EXPECT_EQ(testing::job_bytes(machine, budget, 4), budget.memory);
    other_conversion.reset();
    // The script now loops until the file go-on appears, so the share is held for as long as the
    // test needs to measure it: 8 minus 2 leaves 6 GiB.
    EXPECT_EQ(testing::job_bytes_once_held(machine, budget, 4), 6 * kGiB);
    write_script(go_on, "");
    // The thread writes the error text, so it may be read only after the join. By then the share
    // must have been given back too.
    converting.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(testing::job_bytes(machine, budget, 4), budget.memory);
}

TEST_F(LibreOfficeToPdf, QueuedConversionsNeverOverlap)
{
    // soffice sees its profile and its own work folder only: the profile is the one place all runs share.
    const auto log = profile / "log";
    // The pause between the two lines gives an overlapping run time to write its own start, which
    // would show as two starts in a row.
    const auto soffice =
        stand_in_soffice(dir, "echo start >> " + log.native() + "; sleep 0.2; echo end >> " + log.native() +
                                  "\nmkdir -p \"$out\" && printf '%%PDF' > \"$out/$stem.pdf\"");
    std::vector<std::jthread> jobs;
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop variable changes while the threads run.
        // Each job has its own work folder and result, which leaves the profile as the shared
        // part.
        jobs.emplace_back([&, i] {
            const fs::path own_work = work / std::to_string(i);
            libreoffice_to_pdf(soffice, input, dir / ("result" + std::to_string(i) + ".pdf"), own_work, {});
        });
    }
    // Destroying a jthread joins it, so the three runs are over before the log is read.
    jobs.clear();
    EXPECT_EQ(read_file(log), "start\nend\nstart\nend\nstart\nend\n");
}

TEST_F(LibreOfficeToPdf, AStopWhileWaitingForTheLockNeverStartsSoffice)
{
    const auto started = dir / "started";
    const auto soffice = stand_in_soffice(dir, "touch " + started.native());
    const FifoMutex::Guard held = LIBREOFFICE_LOCK.lock({});
    std::stop_source stop;
    std::string error;
    std::jthread job(
        [&] { error = error_text([&] { libreoffice_to_pdf(soffice, input, destination, work, stop.get_token()); }); });
    // The stop has to reach a conversion that is already in line, so the test waits until it is
    // counted next to the test's own guard.
    while (LIBREOFFICE_LOCK.queued() < 2)
        std::this_thread::sleep_for(1ms);
    stop.request_stop();
    job.join();
    EXPECT_EQ(error, "Cancelled");
    EXPECT_FALSE(fs::exists(started));
    // The cancelled conversion has left the line, and the one still counted is the guard held
    // here.
    EXPECT_EQ(LIBREOFFICE_LOCK.queued(), 1u);
}

TEST(FifoMutex, ServesWaitersInOrderAndSkipsOnesThatGaveUp)
{
    FifoMutex mutex;
    std::vector<int> order;
    std::mutex order_mutex;
    std::optional<FifoMutex::Guard> first(mutex.lock({}));
    std::stop_source gives_up;
    std::vector<std::jthread> waiters;
    auto wait_in_line = [&](int id, std::stop_token stop) {
        try {
            // The turn is held until the id is recorded, so the list shows the order of service.
            // The second mutex is still needed, because a waiter that gives up records itself
            // without having a turn.
            const FifoMutex::Guard turn = mutex.lock(stop);
            std::lock_guard guard(order_mutex);
            order.push_back(id);
        } catch (const EngineError&) {
            std::lock_guard guard(order_mutex);
            // A negative id marks a waiter that gave up instead of being served.
            order.push_back(-id);
        }
    };
    for (int id = 1; id <= 4; ++id) {
        waiters.emplace_back(wait_in_line, id, id == 2 ? gives_up.get_token() : std::stop_token{});
        // Starts the waiters one at a time: with the holder counted, waiter 1 is in line at two
        // and waiter 4 at five. Without this wait the threads could line up in any order.
        while (mutex.queued() < static_cast<std::size_t>(id + 1))
            std::this_thread::sleep_for(1ms);
    }
    gives_up.request_stop();
    // Leaving the line and recording it are two steps: wait for both before the others go.
    auto recorded_give_up = [&] {
        std::lock_guard guard(order_mutex);
        return !order.empty();
    };
    // Five are counted before the stop and four once waiter 2 has left.
    while (mutex.queued() > 4 || !recorded_give_up())
        std::this_thread::sleep_for(1ms);
    first.reset();
    waiters.clear();
    // The one that gave up comes first because the lock was still held then; the rest follow in
    // the order they lined up.
    EXPECT_EQ(order, (std::vector<int>{-2, 1, 3, 4}));
    EXPECT_EQ(mutex.queued(), 0u);
}

} // namespace
} // namespace ruvo
