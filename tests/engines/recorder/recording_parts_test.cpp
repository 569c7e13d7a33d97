#include "engines/recorder/recording_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::ScratchDir;

TEST(RecordingParts, ThePartsMoveIntoAFolderOfTheirOwnWhoseNameIsFree)
{
    ScratchDir work;
    ScratchDir output;
    const std::string stem = "Recording 2024-03-05 14-07-09";
    output.write(stem + " parts/other.txt", "someone else's");
    const std::vector<fs::path> parts{work.write("seg001.mkv", "first"), work.write("seg002.mkv", "second"),
                                      work.write("mic.wav", "sound"), work / "seg003.mkv"};

    const fs::path kept = keep_recording_parts(parts, output.path(), stem);
    EXPECT_EQ(kept, output / (stem + " parts (1)"));
    EXPECT_EQ(names_in(kept), (std::vector<std::string>{"mic.wav", "seg001.mkv", "seg002.mkv"}))
        << "a segment never written is left out";
    EXPECT_EQ(read_file(kept / "seg002.mkv"), "second");
    EXPECT_EQ(names_in(work.path()), std::vector<std::string>{});
    EXPECT_EQ(names_in(output / (stem + " parts")), std::vector<std::string>{"other.txt"});
}

TEST(RecordingParts, AnOutputFolderThatCannotHoldThemIsAnError)
{
    ScratchDir work;
    const std::vector<fs::path> parts{work.write("seg001.mkv", "first")};
    try {
        keep_recording_parts(parts, work / "missing" / "deeper", "Recording");
        ADD_FAILURE() << "a folder was made";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
    EXPECT_EQ(names_in(work.path()), std::vector<std::string>{"seg001.mkv"}) << "nothing was lost";
}

} // namespace
} // namespace ruvo
