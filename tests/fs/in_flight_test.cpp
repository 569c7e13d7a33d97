/*
 * Checks the record a run keeps of its temporary files and the sweep that cleans up after runs
 * that died. A record is a .run file that its run holds locked; the sweep treats an unlocked one
 * as abandoned, deletes the temporaries it lists as unfinished and then the record itself. The
 * fixture writes such records by hand, while the last test lets the real code write one.
 */
#include "fs/in_flight.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <string>
#include <vector>

#include "fs/file_handle.h"
#include "fs/outputs.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

// A record as a run writes it: "+path" when a temporary is made, "-path" when it is done.
std::string entries(const std::vector<std::string>& changes)
{
    // Each change ends with a zero byte, which cannot occur in a path. Two changes "+/a" and "-/a"
    // give 8 bytes.
    std::string text;
    for (const std::string& change : changes)
        text += change + '\0';
    return text;
}

class InFlightSweep : public ::testing::Test
{
  protected:
    // Members are initialised in this order: the folders must exist before the files are written
    // into them, and record_text needs the paths of those files.
    ScratchDir records;
    ScratchDir out;
    const fs::path unfinished = out.write(".ruvo-0123456789abcdef0123456789abcdef.part", "half");
    const fs::path finished = out.write(".ruvo-fedcba9876543210fedcba9876543210.part", "named since");
    const fs::path output = out.write("report.pdf", "an output");
    const fs::path unrecorded = out.write(".ruvo-00000000000000000000000000000000.part", "someone else's");
    // Each file tests one rule. The unfinished one has a "+" without a "-" and goes; the finished
    // one has both and stays; report.pdf is listed but does not have a temporary's name; the
    // fourth is not listed at all.
    const std::string record_text =
        entries({"+" + unfinished.string(), "+" + finished.string(), "+" + output.string(), "-" + finished.string()});
};

TEST_F(InFlightSweep, RemovesTheTemporariesADeadRunNeverFinishedAndNothingElse)
{
    records.write("dead.run", record_text);
    // A file without the .run ending is not a record, so it is neither read nor removed.
    records.write("notes.txt", entries({"+" + output.string()}));
    EXPECT_EQ(sweep_abandoned_temps(records.path()), 1U);
    EXPECT_EQ(out.names(), (std::vector<std::string>{".ruvo-00000000000000000000000000000000.part",
                                                     ".ruvo-fedcba9876543210fedcba9876543210.part", "report.pdf"}));
    EXPECT_EQ(records.names(), std::vector<std::string>{"notes.txt"});
}

TEST_F(InFlightSweep, LeavesTheRecordOfARunningCopyAlone)
{
    const fs::path record = records.write("live.run", record_text);
    // A flock lock belongs to one opening of the file. The sweep opens the record separately, so
    // it meets this lock even though both are in the same process.
    const FileHandle held(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(sweep_abandoned_temps(records.path()), 0U);
    EXPECT_TRUE(fs::exists(unfinished));
    EXPECT_TRUE(fs::exists(record));
}

TEST(InFlightRecord, ThisRunRecordsEachTemporaryUntilItIsDone)
{
    ScratchDir records;
    ScratchDir out;
    // The record is not passed to new_temp_output below, so it is state of the whole process from
    // here on.
    start_in_flight_record(records.path());
    const std::vector<std::string> names = records.names();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(names.front().ends_with(".run"));
    const fs::path record = records / names.front();
    fs::path path;
    {
        // Making the temporary adds its "+" entry, and its destructor at the end of the block
        // marks it done. The block therefore decides when the record is emptied.
        const TempFile temp = new_temp_output(out.path());
        path = temp.path();
        EXPECT_EQ(testing::read_file(record), entries({"+" + path.string()}));
        // Another copy starting now finds the record held.
        EXPECT_EQ(sweep_abandoned_temps(records.path()), 0U);
        EXPECT_TRUE(fs::exists(record));
    }
    // Nothing in flight: the record is empty again instead of growing.
    EXPECT_EQ(testing::read_file(record), "");
}

} // namespace
} // namespace ruvo
