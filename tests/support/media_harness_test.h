#pragma once
// What every media test through ruvo-harness starts from: a folder of clips made once for
// the whole suite with FFmpeg's own test sources, and a fake home with "out" and "tmp"
// folders (TMPDIR points at "tmp", so work folders and ".part" files land where the test
// sees them).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/fake_home.h"
#include "support/media_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class MediaHarnessTest : public ::testing::Test
{
  protected:
    // A suite's own SetUpTestSuite calls this first, then makes its clips.
    static void SetUpTestSuite() { clips_ = std::make_unique<ScratchDir>(); }
    static void TearDownTestSuite() { clips_.reset(); }

    static std::string clip(const std::string& name) { return (clips_->path() / name).string(); }

    // `seconds` of the test picture at `size` ("320x240") and 25 frames per second with a
    // 440 Hz tone, in H.264 and AAC.
    static void make_clip_with_tone(const std::string& name, const std::string& size, int seconds)
    {
        const std::string length = std::to_string(seconds);
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=25:d=" + length, "-f", "lavfi", "-i",
                "sine=f=440:sample_rate=48000:d=" + length, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                "-shortest", clip(name)});
    }

    void SetUp() override
    {
        for (const std::filesystem::path& folder : {out, tmp})
            std::filesystem::create_directories(folder);
    }

    FakeHome home;
    std::filesystem::path out = home.path() / "out";
    std::filesystem::path tmp = home.path() / "tmp";
    ScopedEnv tmp_env{"TMPDIR", tmp.string()};
    static inline std::unique_ptr<ScratchDir> clips_;
};

} // namespace ruvo::testing
