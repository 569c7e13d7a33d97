/*
 * Checks how finished files are flushed to disk. unwritten_bytes reads from meminfo text how much
 * data the system still has to write, choose_flush_way weighs that against the caller's own bytes,
 * and flush_files carries out the chosen way on a folder and a list of names. The first two are
 * tested with plain values, the last on real scratch folders.
 */
#include "fs/file_flush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::read_file;
using testing::ScratchDir;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(UnwrittenBytes, AddsTheDirtyAndWritebackLinesOfMeminfo)
{
    struct Case {
        const char* name;
        std::string meminfo;
        std::optional<std::uint64_t> bytes;
    };
    // An empty result means the amount is unknown, which differs from 0. The first case gives
    // 28040 + 100 = 28140 kB, or 28815360 bytes; the 12 kB of WritebackTmp must stay out, so a
    // line has to match by its full name and not by its beginning.
    const std::vector<Case> cases{
        {"as the system writes it",
         "MemTotal:       24576000 kB\nDirty:             28040 kB\nWritebackTmp:         12 kB\n"
         "Writeback:           100 kB\nAnonPages:       1000000 kB\n",
         (28040 + 100) * std::uint64_t{1024}},
        {"nothing waiting", "Dirty:                 0 kB\nWriteback:             0 kB\n", 0},
        {"no Writeback line", "Dirty:             28040 kB\nWritebackTmp:          0 kB\n", std::nullopt},
        {"no number", "Dirty:              many kB\nWriteback:             0 kB\n", std::nullopt},
        {"another unit", "Dirty:                 1 MB\nWriteback:             0 kB\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unwritten_bytes(c.meminfo), c.bytes);
    }
}

// The file system's one flush while other programs have little left to write; the files'
// own flushes once theirs would make that flush wait, or when nothing is known.
TEST(ChooseFlushWay, FlushesTheFileSystemOnlyWhileLittleElseWaitsToBeWritten)
{
    struct Case {
        std::optional<std::uint64_t> unwritten;
        std::uint64_t own;
        FlushWay way;
    };
    // What counts is the data of others, unwritten minus own: 200 - 199 leaves 1 MiB and the file
    // system is flushed, while 20 - 0 leaves 20 MiB and the files are flushed one by one. In the
    // row with 1 MiB unwritten and 3 MiB own, a bare unsigned subtraction would wrap to a huge
    // number and pick the wrong way.
    const std::vector<Case> cases{
        {0, 0, FlushWay::FileSystem},
        {3 * kMiB, 3 * kMiB, FlushWay::FileSystem},
        {200 * kMiB, 199 * kMiB, FlushWay::FileSystem},
        {kMiB, 3 * kMiB, FlushWay::FileSystem},
        {500 * kMiB, 3 * kMiB, FlushWay::EachFile},
        {20 * kMiB, 0, FlushWay::EachFile},
        {std::nullopt, 3 * kMiB, FlushWay::EachFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "unwritten " << (c.unwritten ? std::to_string(*c.unwritten) : "unknown") << ", own " << c.own);
        EXPECT_EQ(choose_flush_way(c.unwritten, c.own), c.way);
    }
}

TEST(FlushFiles, EitherWayLeavesEveryFileAsItWasAndPassesOverAMissingOne)
{
    for (const FlushWay way : {FlushWay::FileSystem, FlushWay::EachFile}) {
        SCOPED_TRACE(way == FlushWay::FileSystem ? "file system" : "each file");
        const ScratchDir dir;
        std::vector<std::string> names;
        // Sizes run from 0 to 39000 bytes, so an empty file is among those flushed.
        for (int file = 0; file < 40; ++file) {
            names.push_back("piece-" + std::to_string(file) + ".pdf");
            dir.write(names.back(), std::string(static_cast<std::size_t>(file) * 1000, 'x'));
        }
        // Nothing was written under this name. It must be skipped without an error and, as the
        // count of 40 below shows, without being created.
        names.push_back("named already.pdf");
        EXPECT_NO_THROW(flush_files(dir.path(), names, way));
        for (int file = 0; file < 40; ++file)
            EXPECT_EQ(read_file(dir / names[static_cast<std::size_t>(file)]).size(), file * 1000U);
        EXPECT_EQ(dir.names().size(), 40U);
    }
    // Without a third argument flush_files settles the way itself. An empty list of names is no
    // error either.
    const ScratchDir dir;
    dir.write("a", "a");
    EXPECT_NO_THROW(flush_files(dir.path(), {"a"}));
    for (const FlushWay way : {FlushWay::FileSystem, FlushWay::EachFile})
        EXPECT_NO_THROW(flush_files(dir.path(), {}, way));
}

TEST(FlushFiles, AFolderThatIsGoneIsAnError)
{
    const ScratchDir dir;
    // The file is missing too, which alone would be passed over, so the error has to come from the
    // folder. It must appear in both ways and also when the way is left to flush_files.
    for (const FlushWay way : {FlushWay::FileSystem, FlushWay::EachFile})
        EXPECT_THROW(flush_files(dir / "gone", {"a"}, way), EngineError);
    EXPECT_THROW(flush_files(dir / "gone", {"a", "b"}), EngineError);
}

} // namespace
} // namespace ruvo
