/*
 * Runs the Typst compiler through a service process that stays up between compiles, and checks its
 * results by the text found in the PDFs. The fixture supplies a project folder with a small
 * document whose sentence is looked for in the output. Comparing the service's process id before
 * and after a run tells whether the same service is still at work. For the failure tests, helpers
 * walk /proc to find and kill the processes below the service, so that part relies on Linux.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/program_folder_test.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "engines/programs/typst.h"
#include "fs/text_file.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_text;
using testing::ScratchDir;

// Runs for far longer than any test waits.
const std::string endless_document = "#for i in range(1000000000) {}\nNever set.\n";

// A file that cannot be opened reads as empty text. That suits the /proc files read below, whose
// process may end at any moment.
std::string file_text(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The processes started by the process, and theirs, and so on.
std::vector<pid_t> descendants(pid_t pid)
{
    std::vector<pid_t> found;
    std::error_code error;
    // Linux lists children per thread, so every thread's file is read to find them all. The error
    // code keeps a process that has already ended from throwing here; it simply has no
    // descendants.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream children(file_text(task.path() / "children"));
        for (pid_t child = 0; children >> child;) {
            found.push_back(child);
            for (const pid_t below : descendants(child))
                found.push_back(below);
        }
    }
    return found;
}

// Kills the service's compiler processes, the busy one and the spare, and waits until the
// service has reaped them all: a spare that a busy machine lets die a little later would
// otherwise still be offered the next run.
void kill_compilers(pid_t service)
{
    std::vector<pid_t> killed;
    for (const pid_t pid : descendants(service)) {
        // The command line tells the compiler processes from any others below the service, which
        // must be left running.
        if (file_text("/proc/" + std::to_string(pid) + "/cmdline").find("typst-worker") != std::string::npos) {
            ::kill(pid, SIGKILL);
            killed.push_back(pid);
        }
    }
    // Bounds the wait below. If it runs out, the function returns without reporting anything.
    const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
    // A killed process keeps its /proc entry until its parent collects its exit status, so the
    // entry's disappearance shows that the service has noticed the death.
    const auto reaped = [&] {
        return std::none_of(killed.begin(), killed.end(),
                            [](pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); });
    };
    while (!reaped() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class TypstService : public testing::ProgramFolderTest
{
  protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // GTEST_SKIP in the base class returns only from the base's SetUp, so without this check
        // the rest of this function would still run.
        if (IsSkipped()) return;
        write_text_file(work / "doc.typ", "= Minutes\n\nThe board met.\n");
    }

    // Relies on doc.typ still holding the sentence written by SetUp; a test that rewrites that
    // file cannot call this afterwards.
    void compile_fine(const std::string& name)
    {
        run_typst(work.path(), work / "doc.typ", work / name, {});
        EXPECT_NE(testing::pdf_text(work / name).find("The board met."), std::string::npos);
    }

    ScratchDir work;
};

TEST_F(TypstService, OneServiceCompilesDocumentAfterDocument)
{
    compile_fine("first.pdf");
    // Read after the first compile, so that a service has been started and has an id to compare
    // with.
    const int pid = ProgramService::typst().service_pid();
    ASSERT_GT(pid, 0);
    // Every round rewrites the same source and the same PDF. Looking for the round's own number
    // catches a result left over from the round before.
    for (int round = 0; round < 3; ++round) {
        write_text_file(work / "doc.typ", "Round " + std::to_string(round) + "\n");
        run_typst(work.path(), work / "doc.typ", work / "doc.pdf", {});
        EXPECT_NE(testing::pdf_text(work / "doc.pdf").find("Round " + std::to_string(round)), std::string::npos);
    }
    EXPECT_EQ(ProgramService::typst().service_pid(), pid);
}

TEST_F(TypstService, EachRunSeesItsOwnProjectAloneAndErrorsNameTheUsersFolder)
{
    ScratchDir outside;
    outside.write("secret.txt", "top secret");
    work.write("media/note.txt", "from the media folder");
    // The link's name lies inside the project but its target does not, so the read below must fail
    // as if there were no such file.
    fs::create_symlink(outside / "secret.txt", work / "linked.txt");
    write_text_file(work / "note.typ", "#read(\"media/note.txt\")\n");
    run_typst(work.path(), work / "note.typ", work / "note.pdf", {});
    EXPECT_NE(testing::pdf_text(work / "note.pdf").find("from the media folder"), std::string::npos);

    // Compiles the given source as try.typ and returns the text of the error, so the expected
    // messages name that file in the user's folder.
    const auto fails = [&](const std::string& source) {
        write_text_file(work / "try.typ", source);
        return error_text([&] { run_typst(work.path(), work / "try.typ", work / "try.pdf", {}); });
    };
    // A link out of the project, and the disk.
    EXPECT_EQ(fails("#read(\"linked.txt\")\n"), "Typst failed: error: file not found (searched at " +
                                                    (work / "linked.txt").native() + ") (" +
                                                    (work / "try.typ").native() + ")");
    // Typst resolves a path with a leading slash from the project root, so this one is looked for
    // inside the project. Only the start is compared, as the rest of the message names the place
    // searched.
    EXPECT_TRUE(fails("#read(\"/etc/hostname\")\n").starts_with("Typst failed: error: file not found"));
    EXPECT_FALSE(fs::exists(work / "try.pdf"));
}

TEST_F(TypstService, AResultOutsideTheProjectIsWrittenThere)
{
    ScratchDir elsewhere;
    // The project folder limits what a document may read, not where its result may go.
    run_typst(work.path(), work / "doc.typ", elsewhere / "out.pdf", {});
    EXPECT_NE(testing::pdf_text(elsewhere / "out.pdf").find("The board met."), std::string::npos);
}

// How a run can end badly, and what each says; the next compile always works.
TEST_F(TypstService, FailuresEndOnlyTheirRun)
{
    write_text_file(work / "endless.typ", endless_document);
    // One way for a run to fail and what must hold afterwards. The error has to match both the
    // expected start and the expected end, which leaves room for varying text between them.
    struct Case {
        const char* name;
        // Starts the run that fails, with a stop source to cancel it; answers its error.
        std::function<std::string(std::stop_source&)> fail;
        std::string expected_start;
        std::string expected_end;
        bool same_service; // the shared service is still the one that ran before
    };
    const auto endless = [&](std::stop_token stop) {
        run_typst(work.path(), work / "endless.typ", work / "endless.pdf", std::move(stop));
    };
    // Runs the action on a thread of its own after the wait. The caller must join the returned
    // thread, because destroying a std::thread that is still joinable ends the whole test program.
    const auto after = [](std::chrono::milliseconds wait, std::function<void()> action) {
        return std::thread([wait, action = std::move(action)] {
            std::this_thread::sleep_for(wait);
            action();
        });
    };
    const std::vector<Case> cases = {
        {"cancelled",
         [&](std::stop_source& stop) {
             // The delay gives the compile time to get under way, so that the stop meets a busy
             // compiler and not a run that has yet to begin.
             std::thread cancel = after(1500ms, [&] { stop.request_stop(); });
             const std::string error = error_text([&] { endless(stop.get_token()); });
             cancel.join();
             return error;
         },
         EngineError::cancelled().what(), "", true},
        {"past its time limit",
         [&](std::stop_source&) {
             // A service of its own, so that the limit can be short, given a project it can see.
             ProgramService service(typst_service_program);
             // Declared after the service it refers to, so it is destroyed while that service
             // still exists.
             const StagedRun project(service);
             write_text_file(project.path() / "endless.typ", endless_document);
             return error_text([&] {
                 // This run uses the local service, so the shared one is untouched by the time
                 // limit and must keep its process id.
                 service.run(
                     typst_compile_args(project.path() / "endless.typ", project.path() / "endless.pdf", project.path()),
                     2s, {});
             });
         },
         time_limit_message("Typst", 2s), "", true},
        {"its compiler process killed",
         [&](std::stop_source&) {
             // The id is read before the blocking compile starts and is copied into the thread's
             // action. Only the processes below the service are killed, so the service itself is
             // expected to survive.
             const int service = ProgramService::typst().service_pid();
             std::thread kill = after(1500ms, [service] { kill_compilers(service); });
             const std::string error = error_text([&] { endless({}); });
             kill.join();
             return error;
         },
         "Typst failed: ",
         "typst was stopped from outside this program, most often by the system because the computer ran out of memory",
         true},
        {"the whole service crashed",
         [&](std::stop_source&) {
             const int service = ProgramService::typst().service_pid();
             // Here the signal goes to the service itself. The next compile then needs a new one,
             // which is why this case expects a different process id.
             std::thread crash = after(1500ms, [service] { ::kill(service, SIGSEGV); });
             const std::string error = error_text([&] { endless({}); });
             crash.join();
             return error;
         },
         "Typst failed: ", "typst crashed", false},
        {"a compile command without a project root",
         [&](std::stop_source&) {
             // Bypasses run_typst, which is given a project folder, so that the arguments can
             // leave the root out.
             return error_text([&] { run_typst_args({"compile", (work / "doc.typ").native()}, {}); });
         },
         "Typst failed: the compile command names no project root", "", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Shows that the service works before the failure and makes sure that one is running, so
        // that the id read next belongs to a live process even after the case that crashed it.
        compile_fine("before.pdf");
        const int pid = ProgramService::typst().service_pid();
        std::stop_source stop;
        const std::string error = test.fail(stop);
        EXPECT_TRUE(error.starts_with(test.expected_start)) << error;
        EXPECT_TRUE(error.ends_with(test.expected_end)) << error;
        EXPECT_FALSE(fs::exists(work / "endless.pdf"));
        compile_fine("after.pdf");
        // Compared only after the second good compile, since that is the run that needs a working
        // service again after a crash.
        EXPECT_EQ(ProgramService::typst().service_pid() == pid, test.same_service);
    }
}

} // namespace
} // namespace ruvo
