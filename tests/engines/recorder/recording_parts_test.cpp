#include "engines/recorder/recording_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::SmallDisk;

const std::string kStem = "Recording 2024-03-05 14-07-09";

// Bytes that no file system compresses or shares, `kib` KiB of them.
std::string noise(std::size_t kib, std::uint32_t seed)
{
    std::string bytes(kib << 10, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A recording's parts in its work folder, made in this test's own temporary folder.
class RecordingParts : public ::testing::Test
{
  protected:
    ScratchDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
    std::optional<WorkDir> work{std::in_place};
    // Two segments and a sound track; a third segment was never written.
    const std::vector<std::pair<std::string, std::string>> contents{
        {"seg001.mkv", noise(60, 1)}, {"seg002.mkv", noise(400, 2)}, {"system.wav", noise(90, 3)}};

    std::vector<fs::path> parts() const
    {
        std::vector<fs::path> paths;
        for (const auto& [name, bytes] : contents)
            paths.push_back(work->path() / name);
        paths.push_back(work->path() / "seg003.mkv");
        return paths;
    }

    RecordingParts()
    {
        for (const auto& [name, bytes] : contents)
            std::ofstream(work->path() / name, std::ios::binary) << bytes;
    }

    void expect_whole_in(const fs::path& folder) const
    {
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"seg001.mkv", "seg002.mkv", "system.wav"}));
        for (const auto& [name, bytes] : contents)
            EXPECT_TRUE(read_file(folder / name) == bytes) << name << " is not whole";
    }
};

TEST_F(RecordingParts, TheyMoveBesideTheOutputIntoAFolderWhoseNameIsFree)
{
    ScratchDir output;
    output.write(kStem + " parts/other.txt", "someone else's");

    const KeptParts kept = keep_recording_parts(parts(), *work, output.path(), std::nullopt, kStem);
    EXPECT_EQ(kept.folder, output / (kStem + " parts (1)"));
    EXPECT_EQ(kept.not_beside_output, "");
    expect_whole_in(kept.folder);
    EXPECT_EQ(names_in(work->path()), std::vector<std::string>{}) << "moved, not copied";
    EXPECT_EQ(names_in(output / (kStem + " parts")), std::vector<std::string>{"other.txt"});
}

// From the temporary folder's disk to another one, each copy is checked before its
// original goes.
TEST_F(RecordingParts, OnAnotherDiskWithRoomTheyAreCopiedWholeAndTheOriginalsGo)
{
    ScratchDir place;
    fs::create_directory(place / "disk");
    const SmallDisk disk(place / "disk", place / "disk.img", std::uint64_t{8} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";

    const KeptParts kept = keep_recording_parts(parts(), *work, place / "disk", std::nullopt, kStem);
    EXPECT_EQ(kept.folder, place / "disk" / (kStem + " parts"));
    expect_whole_in(kept.folder);
    EXPECT_EQ(names_in(work->path()), std::vector<std::string>{});
}

// What becomes of an output folder that cannot take the parts.
struct OutputTrouble {
    const char* name;
    bool on_small_disk;
    void (*befall)(const SmallDisk* disk, const fs::path& output);
    const char* reason;
};

class RecordingPartsTrouble : public RecordingParts, public ::testing::WithParamInterface<OutputTrouble>
{
};

// All or none: an output folder that takes some parts but not all keeps none of them,
// and the program's own folder takes them all, whole.
TEST_P(RecordingPartsTrouble, TheProgramsOwnFolderTakesThemAllWhole)
{
    const OutputTrouble& trouble = GetParam();
    ScratchDir place;
    const fs::path output = place / "disk";
    fs::create_directory(output);
    std::optional<SmallDisk> disk;
    if (trouble.on_small_disk) {
        disk.emplace(output, place / "disk.img", std::uint64_t{4} << 20);
        if (!disk->mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    }
    trouble.befall(disk ? &*disk : nullptr, output);
    const std::vector<std::string> before = names_in(output);

    const KeptParts kept = keep_recording_parts(parts(), *work, output, place / "data" / "Unsaved", kStem);
    EXPECT_EQ(kept.folder, place / "data" / "Unsaved" / (kStem + " parts"));
    EXPECT_NE(kept.not_beside_output.find(trouble.reason), std::string::npos) << kept.not_beside_output;
    expect_whole_in(kept.folder);
    EXPECT_EQ(names_in(output), before) << "nothing of them is left beside the output";
}

INSTANTIATE_TEST_SUITE_P(
    Output, RecordingPartsTrouble,
    ::testing::Values(
        // Room for the first segment, not for the second.
        OutputTrouble{"DiskFull", true,
                      [](const SmallDisk* disk, const fs::path&) { disk->fill_leaving(std::uintmax_t{200} << 10); },
                      "There is not enough space in the output folder"},
        OutputTrouble{"DiskReadOnly", true,
                      [](const SmallDisk* disk, const fs::path&) { ASSERT_TRUE(disk->make_read_only()); },
                      "Read-only file system (os error 30)"},
        OutputTrouble{"FolderGone", false, [](const SmallDisk*, const fs::path& output) { fs::remove(output); },
                      "No such file or directory (os error 2)"}),
    [](const ::testing::TestParamInfo<OutputTrouble>& info) { return std::string(info.param.name); });

// Where no folder but their own can take them, the parts stay where they are, in the
// work folder renamed out of the start-up sweep's reach.
TEST_F(RecordingParts, WithNowhereElseToGoTheyStayInTheirFolderUnderANameTheSweepPassesBy)
{
    ScratchDir place;
    const fs::path unsaved = place.write("data", "a file where the program's folder should be");

    const KeptParts kept = keep_recording_parts(parts(), *work, place / "gone", unsaved, kStem);
    EXPECT_EQ(kept.folder, temp / (kStem + " parts"));
    work.reset();
    EXPECT_EQ(sweep_abandoned_work_dirs(), 0U);
    for (const std::string& name : temp.names())
        EXPECT_FALSE(name.starts_with("ruvo-work-")) << "the work folder was copied, not renamed: " << name;
    expect_whole_in(kept.folder);
}

} // namespace
} // namespace ruvo
