// A video converted into an output folder whose disk fills up on the way (the real
// FFmpeg on a small disk file system): the job fails saying so, and leaves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engines/programs/h264_detect.h"
#include "engines/video/video_job.h"
#include "support/error_text.h"
#include "support/media_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

TEST(VideoFullDisk, AFullOutputFolderFailsTheJobInWordsAndLeavesNothing)
{
    testing::ScratchDir in;
    testing::ScratchDir out;
    testing::ScratchDir tmp;
    const testing::ScopedEnv tmp_dir("TMPDIR", tmp.path().native());
    const fs::path clip = testing::make_short_clip(in / "talk.mp4");
    const testing::SmallDisk disk(out.path(), in / "disk.img", std::uint64_t{4} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    disk.fill_leaving(4096);
    reset_h264_encoder(H264Encoder::Software);

    JobContext context;
    context.job.tool = JobKind::Video;
    context.job.inputs = {clip.string()};
    context.job.output_dir = out.path().string();
    context.job.options = {{"format", "mkv"}};
    context.settings.hardware_encoding = false;
    context.progress = [](double) {};
    EXPECT_EQ(testing::error_text([&] { video_job_engine({}).run(context); }),
              "There is not enough space in the output folder");
    reset_h264_encoder();
    EXPECT_EQ(out.names(), (std::vector<std::string>{"filler", "lost+found"}));
    EXPECT_EQ(tmp.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
