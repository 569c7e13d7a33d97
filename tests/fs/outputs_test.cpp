/*
 * Checks how outputs reach their final names: they are written as hidden .part files, then moved
 * to the first free name, singly or in batches, from the output folder or from a work folder.
 * TempFile and WorkDir remove what they guard when destroyed, so many tests list the folder
 * afterwards to show that nothing was left behind. Others cover cancellation, names that are too
 * long, a full disk and the sweep of work folders left by dead runs. Tests that redirect the
 * temporary folder do so before making a WorkDir.
 */
#include "fs/outputs.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "core/error.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"

namespace ruvo
{
namespace
{

using testing::read_file;
using testing::ScratchDir;
namespace fs = std::filesystem;

// The callback is the cancellation test of write_output_unique; this one never cancels.
fs::path persist_text(const fs::path& folder, const std::string& stem, const std::string& ext, const std::string& text)
{
    return write_output_unique(folder, stem, ext, text, [] { return false; });
}

TEST(PersistUniqueName, TakesTheFirstFreeNumberedName)
{
    ScratchDir dir;
    dir.write("report.pdf", "old");
    dir.write("report (1).pdf", "old");
    // Both the plain name and number 1 are taken, so the count goes on to 2. Existing files are
    // never replaced.
    const auto path = persist_text(dir.path(), "report", "pdf", "new");
    EXPECT_EQ(path, dir / "report (2).pdf");
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(read_file(dir / "report.pdf"), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"report (1).pdf", "report (2).pdf", "report.pdf"}));
}

TEST(PersistUniqueName, EmptyExtensionGivesNamesWithoutADot)
{
    ScratchDir dir;
    EXPECT_EQ(persist_text(dir.path(), "report", "", "a"), dir / "report");
    EXPECT_EQ(persist_text(dir.path(), "report", "", "b"), dir / "report (1)");
}

TEST(PersistUniqueName, FoldersAndDanglingLinksCountAsTaken)
{
    ScratchDir dir;
    fs::create_directory(dir / "report.pdf");
    // The link's target does not exist, so a check that follows links would call this name free.
    fs::create_symlink(dir / "nowhere", dir / "report (1).pdf");
    EXPECT_EQ(persist_text(dir.path(), "report", "pdf", "x"), dir / "report (2).pdf");
}

TEST(PersistUniqueName, ConcurrentWritersNeverShareAName)
{
    ScratchDir dir;
    constexpr int writers = 16;
    // Sized before the threads start, so each can store its result in its own element without a
    // lock and without the vector moving.
    std::vector<fs::path> results(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] { results[i] = persist_text(dir.path(), "report", "pdf", std::to_string(i)); });
    }
    // Joining comes before any result is read; until then the elements may still be being written.
    for (auto& thread : threads)
        thread.join();

    // Two writers given the same path would make the set smaller than 16. The contents are
    // compared as well, since one writer could still have overwritten another's file.
    std::set<fs::path> distinct(results.begin(), results.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(writers));
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(read_file(results[i]), std::to_string(i));
    EXPECT_EQ(dir.names().size(), static_cast<std::size_t>(writers)); // no .part, no reservation left
}

TEST(TempOutputPath, IsAHiddenPartFileInTheOutputFolder)
{
    ScratchDir dir;
    const auto path = temp_output_path(dir.path());
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\.ruvo-[0-9a-f]{32}\.part)")));
    EXPECT_TRUE(is_temp_output_name(path.filename().native()));
    // The 32 hex digits differ from call to call, so temporaries in one folder do not collide.
    EXPECT_NE(temp_output_path(dir.path()), path);
}

TEST(PersistUniqueName, AFailedMoveLeavesNeitherThePartFileNorAName)
{
    ScratchDir dir;
    TempFile temp = new_temp_output(dir.path());
    // Written through the scratch folder, under the exact name the guard holds, so there is a real
    // file to clean up.
    dir.write(temp.path().filename(), "data");
    try {
        // The target folder does not exist, so the move fails. The guard was moved into the call,
        // which makes the callee responsible for deleting the part file when it throws.
        persist_unique_name(std::move(temp), dir / "missing-folder", "report", "pdf");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST(WriteOutputUnique, CancelledAfterWritingLeavesNothing)
{
    ScratchDir dir;
    try {
        // The callback says cancelled whenever it is asked, so neither the part file nor the final
        // name may remain.
        write_output_unique(dir.path(), "page", "png", "bytes", [] { return true; });
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Cancelled");
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST(TempFile, ADeletionThatFailsIsRetriedInTheBackground)
{
    ScratchDir dir;
    // A non-empty folder cannot be unlinked: the first deletion fails until it is emptied.
    const auto stuck = dir / ".x.part";
    // Writing a file below it makes .x.part itself a folder.
    dir.write(".x.part/inner", "x");
    {
        TempFile temp(stuck);
    }
    EXPECT_TRUE(fs::exists(stuck));
    fs::remove(stuck / "inner");
    // Waits at most 40 × 50 ms, or 2 seconds, and stops as soon as the retry has succeeded.
    for (int i = 0; i < 40 && fs::exists(stuck); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(stuck));
}

TEST(WorkDir, IsPrivateNamedAndRemovedWithItsContents)
{
    fs::path path;
    {
        WorkDir work;
        path = work.path();
        EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(ruvo-work-[0-9a-f]{32})")));
        struct stat info {
        };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask leaves the permission bits alone; 0700 means that other users can neither list
        // nor enter the folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A nested file makes the folder non-empty, so its removal has to be recursive.
        fs::create_directories(path / "sub");
        std::ofstream(path / "sub" / "f.txt") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(ReplaceFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporary)
{
    ScratchDir dir;
    // The old text is longer than the new one: writing over it without truncating would leave a
    // tail of the old contents.
    const auto file = dir.write("app.json", "{\"old\":true, \"long\": \"contents\"}");
    replace_file_atomically(file, "{}");
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app.json"});
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

// A finished output in the folder, waiting for its name.
PendingOutput finished(const fs::path& folder, const std::string& stem, const std::string& text)
{
    TempFile temp = new_temp_output(folder);
    // The stream is a temporary object, destroyed at the end of this statement, so the text is
    // flushed and the file closed before the output is returned.
    std::ofstream(temp.path()) << text;
    return {std::move(temp), stem, "pdf"};
}

// "doc (pages 1)" to "doc (pages 3)", holding "page 1" to "page 3", named in a folder
// whose "doc (pages 2).pdf" (holding "mine") was taken, and no temporary left.
void expect_named_around_taken(const std::vector<fs::path>& named, const ScratchDir& dir)
{
    // Only the output whose name was taken gets a number, and the paths come back in the order of
    // the outputs. The count of 4 below is these three and the file that was there before.
    EXPECT_EQ(named, (std::vector<fs::path>{dir / "doc (pages 1).pdf", dir / "doc (pages 2) (1).pdf",
                                            dir / "doc (pages 3).pdf"}));
    EXPECT_EQ(read_file(named[1]), "page 2");
    EXPECT_EQ(read_file(dir / "doc (pages 2).pdf"), "mine");
    EXPECT_EQ(dir.names().size(), 4U);
}

TEST(PersistUniqueNames, NamesEveryOutputInOrderWithFreeNamesAndLeavesNoTemporary)
{
    ScratchDir dir;
    dir.write("doc (pages 2).pdf", "mine");
    std::vector<PendingOutput> outputs;
    for (const std::string page : {"1", "2", "3"})
        outputs.push_back(finished(dir.path(), "doc (pages " + page + ")", "page " + page));
    const std::vector<fs::path> named = persist_unique_names(std::move(outputs), dir.path());
    expect_named_around_taken(named, dir);
}

TEST(PersistUniqueNames, AFailureDeletesTheOutputsNotYetNamed)
{
    ScratchDir dir;
    std::vector<PendingOutput> outputs;
    outputs.push_back(finished(dir.path(), "first", "1"));
    // Nothing is written to this temporary, so naming it fails. The name already given to the
    // first output is kept, while the third output's temporary is deleted by its guard.
    outputs.push_back({new_temp_output(dir.path()), "never written", "pdf"});
    outputs.push_back(finished(dir.path(), "third", "3"));
    EXPECT_THROW(persist_unique_names(std::move(outputs), dir.path()), EngineError);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"first.pdf"});
}

// A file system of its own over a folder, while it lives; only where this run may mount one.
class OwnFileSystem
{
  public:
    // Mounting needs privileges; a refusal is only remembered, not thrown, so the caller can skip
    // that layout.
    explicit OwnFileSystem(const fs::path& folder)
        : folder_(folder), mounted_(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0)
    {
    }
    // A copy would unmount the same folder a second time.
    OwnFileSystem(const OwnFileSystem&) = delete;
    OwnFileSystem& operator=(const OwnFileSystem&) = delete;
    ~OwnFileSystem()
    {
        // MNT_DETACH takes the mount out of the tree even while something still has a file open on
        // it.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path folder_;
    bool mounted_;
};

// Runs the body with a work folder and an output folder on one file system, then with the
// output folder on one of its own where this run may mount one.
void on_both_layouts(const std::function<void(const ScratchDir& work, const ScratchDir& dir)>& body)
{
    for (const bool own_file_system : {false, true}) {
        SCOPED_TRACE(own_file_system ? "output folder on a file system of its own" : "one file system");
        const ScratchDir work;
        const ScratchDir dir;
        // Declared after dir, so it is destroyed first: the file system is unmounted before the
        // scratch folder under it is removed.
        std::optional<OwnFileSystem> mount;
        // On the first pass the left side is false and nothing is mounted. On the second, a
        // refused mount skips the body.
        if (own_file_system && !mount.emplace(dir.path()).mounted()) continue;
        body(work, dir);
    }
}

// Straight from the work folder where it shares the output folder's file system, through
// a copy under a temporary output elsewhere: the same names either way.
TEST(PersistWorkOutputs, NamesEveryFileInOrderWithFreeNamesAndLeavesNoTemporary)
{
    on_both_layouts([](const ScratchDir& work, const ScratchDir& dir) {
        // Written after any mount is in place, so the taken name lies on the same file system as
        // the outputs.
        dir.write("doc (pages 2).pdf", "mine");
        std::vector<WorkOutput> outputs;
        for (const std::string page : {"1", "2", "3"}) {
            work.write("split-" + page + ".pdf", "page " + page);
            outputs.push_back({"split-" + page + ".pdf", "doc (pages " + page + ")", "pdf"});
        }
        const std::vector<fs::path> named = persist_work_outputs(work.path(), std::move(outputs), dir.path());
        expect_named_around_taken(named, dir);
    });
}

TEST(PersistWorkOutputs, EveryFileIsCheckedBeforeAnyIsNamedAndAFailedCheckNamesNone)
{
    on_both_layouts([](const ScratchDir& work, const ScratchDir& dir) {
        std::vector<WorkOutput> outputs;
        for (const std::string name : {"a", "b", "c"}) {
            work.write(name, name);
            outputs.push_back({name, name, "pdf"});
        }
        std::vector<std::string> checked;
        // Runs for each output while the output folder must still be empty, which rules out
        // temporary copies as well as final names. Failing at "c", the last one, shows that the
        // checks of "a" and "b" did not let those files through early.
        const auto check = [&](const WorkOutput& output) {
            EXPECT_EQ(dir.names(), std::vector<std::string>{});
            checked.push_back(output.file);
            if (output.file == "c") throw EngineError::message("cut");
        };
        EXPECT_THROW(persist_work_outputs(work.path(), std::move(outputs), dir.path(), check), EngineError);
        EXPECT_EQ(checked, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
        EXPECT_EQ(work.names(), (std::vector<std::string>{"a", "b", "c"}));
    });
}

TEST(PersistWorkOutputs, AFailureLeavesTheFilesNotYetNamedInTheWorkFolder)
{
    ScratchDir work;
    ScratchDir dir;
    work.write("a.pdf", "1");
    work.write("c.pdf", "3");
    // b.pdf does not exist in the work folder. The first file has been moved by then and keeps its
    // name; c.pdf stays where it was, since a WorkOutput here is just a set of names and guards no
    // file.
    std::vector<WorkOutput> outputs{
        {"a.pdf", "first", "pdf"}, {"b.pdf", "never written", "pdf"}, {"c.pdf", "third", "pdf"}};
    EXPECT_THROW(persist_work_outputs(work.path(), std::move(outputs), dir.path()), EngineError);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"first.pdf"});
    EXPECT_EQ(work.names(), std::vector<std::string>{"c.pdf"});
}

// Temporaries have short names of their own, so any final name the file system takes
// can be written; a longer one is refused with its own message and leaves nothing.
TEST(PersistUniqueName, LongNamesConvertUpToWhatTheFileSystemTakes)
{
    struct Case {
        std::size_t name_bytes; // of "{stem}.pdf"
        bool fits;
    };
    // 255 bytes is the usual limit for one name on Linux file systems, so the cases sit on both
    // sides of it. The stem is 4 bytes shorter to leave room for ".pdf": 251 for a name of 255.
    for (const Case& c : {Case{230, true}, Case{255, true}, Case{256, false}, Case{400, false}}) {
        SCOPED_TRACE(c.name_bytes);
        const std::string stem(c.name_bytes - 4, 'n');
        const auto single = [&](const fs::path& folder) { return persist_text(folder, stem, "pdf", "data"); };
        const auto batch = [&](const fs::path& folder) {
            std::vector<PendingOutput> outputs;
            outputs.push_back(finished(folder, stem, "a"));
            // As long as the first stem but different. An equal one would need " (1)", whose 4
            // bytes would push a 255-byte name over the limit.
            outputs.push_back(finished(folder, stem.substr(1) + "b", "b"));
            return persist_unique_names(std::move(outputs), folder).front();
        };
        // The two lambdas have different types; wrapping them in std::function lets one list hold
        // both.
        for (const auto& write :
             {std::function<fs::path(const fs::path&)>(single), std::function<fs::path(const fs::path&)>(batch)}) {
            ScratchDir dir;
            if (c.fits) {
                EXPECT_EQ(write(dir.path()).filename().native().size(), c.name_bytes);
                continue;
            }
            try {
                write(dir.path());
                ADD_FAILURE() << "no error";
            } catch (const EngineError& error) {
                // The message gives the length of the wanted final name, for a single output as
                // well as for a batch.
                EXPECT_EQ(std::string(error.what()),
                          "The output's name is too long for its folder (" + std::to_string(c.name_bytes) +
                              " bytes). Give the input a shorter name and convert it again.");
            }
            EXPECT_EQ(dir.names(), std::vector<std::string>{});
        }
    }
}

// A disk file system (ext4) that fills up while a file is copied onto it: the standard
// library's copy took the cut copy for a whole one there, as a full tmpfs never shows.
// Only where this run may make and mount one.
TEST(CopyOnto, AFullFileSystemSaysSoAndIsNotTakenForAWholeCopy)
{
    ScratchDir dir;
    const fs::path mounted = dir / "disk";
    fs::create_directory(mounted);
    // The image file and the mount point both lie in dir, so dir is declared first and outlives
    // the mounted disk.
    const testing::SmallDisk disk(mounted, dir / "disk.img", std::uint64_t{4} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    // A little under what the copy needs.
    disk.fill_leaving(std::uintmax_t{200} << 10);
    std::string noise(std::size_t{300} << 10, '\0');
    // A fixed seed gives the same bytes on each run. The generator's low bits repeat quickly, so
    // the top byte of the state is taken.
    std::uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>(state >> 24);
    }
    // The source lies outside the small disk, so only the copy runs out of room.
    const fs::path source = dir.write("piece.pdf", noise);
    try {
        copy_onto(source, mounted / "copy");
        ADD_FAILURE() << "the copy succeeded, " << fs::file_size(mounted / "copy") << " of " << noise.size()
                      << " bytes";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "There is not enough space in the output folder");
    }
}

TEST(SweepAbandonedWorkDirs, RemovesOnlyFoldersNoRunningCopyHolds)
{
    ScratchDir temp;
    // Must be set before the work folders are made, as they are placed in the temporary folder. It
    // also keeps the sweep below away from the machine's real one.
    const testing::ScopedEnv temp_env("TMPDIR", temp.path().string());
    const WorkDir live;
    const WorkDir office(WorkDirKind::Office);
    std::ofstream(live.path() / "piece.pdf") << "in use";
    // These two have the prefixes of the work folder kinds but no process holding them, so they
    // account for the 2 removed. A plain file with such a prefix and a folder with another name
    // stay.
    temp.write("ruvo-work-0123/left.pdf", "from a killed run");
    temp.write("ruvo-office-4567/lu1.tmp", "a killed run's office");
    temp.write("ruvo-work-file", "not a folder");
    temp.write("other/kept.txt", "not ours");

    EXPECT_EQ(sweep_abandoned_work_dirs(), 2U);
    EXPECT_TRUE(fs::exists(live.path() / "piece.pdf"));
    EXPECT_TRUE(office.path().filename().string().starts_with("ruvo-office-"));
    // The names of the live folders are random, so the list is sorted before it is compared with
    // the folder's listing.
    std::vector<std::string> kept = {"other", live.path().filename().string(), office.path().filename().string(),
                                     "ruvo-work-file"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temp.names(), kept);
}

// A work folder that holds what must outlive the operation (the parts of a recording
// that could not be saved) is kept under a name of its own, which neither its guard nor
// the start-up sweep removes.
TEST(WorkDirKeepAs, TheFolderStaysUnderAFreeNameOutOfTheSweepsReach)
{
    ScratchDir temp;
    const testing::ScopedEnv temp_env("TMPDIR", temp.path().string());
    temp.write("Recording parts/other.txt", "someone else's");
    fs::path kept;
    {
        WorkDir work;
        std::ofstream(work.path() / "seg001.mkv") << "recorded";
        // The wished name is taken, so the folder becomes "Recording parts (1)". The guard's path
        // is emptied, which leaves its destructor nothing to remove.
        kept = work.keep_as("Recording parts");
        EXPECT_TRUE(work.path().empty());
    }
    EXPECT_EQ(kept, temp / "Recording parts (1)");
    // The new name lacks a work folder's prefix, so the sweep passes it by although no guard holds
    // it any more.
    EXPECT_EQ(sweep_abandoned_work_dirs(), 0U);
    EXPECT_EQ(read_file(kept / "seg001.mkv"), "recorded");
    EXPECT_EQ(temp.names(), (std::vector<std::string>{"Recording parts", "Recording parts (1)"}));
}

} // namespace
} // namespace ruvo
