#pragma once
// What the job tests of the video engine share: a stand-in ffmpeg of the test's own,
// found before the real one (the probe stays Debian's FFprobe), one short real clip for
// the whole suite, and NVENC as the encoder choice of every test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/programs/h264_detect.h"
#include "jobs/engine.h"
#include "support/media_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class StandInFfmpegTest : public ::testing::Test
{
  protected:
    // `script` is the stand-in's shell body; `failing` lists the encoders it refuses.
    StandInFfmpegTest(std::string script, std::string failing)
        : script_(std::move(script)), failing_(std::move(failing))
    {
    }

    static void SetUpTestSuite()
    {
        clip_folder_ = std::make_unique<ScratchDir>();
        make_short_clip(clip());
    }
    static void TearDownTestSuite() { clip_folder_.reset(); }

    void SetUp() override
    {
        write_script(bin / "ffmpeg", script_);
        bin.write("failing", failing_);
        // As if this computer's graphics card had an NVENC encoder.
        reset_h264_encoder(H264Encoder::Nvenc);
    }
    void TearDown() override { reset_h264_encoder(); }

    // One second at 320 x 240 with sound.
    static std::filesystem::path clip() { return clip_folder_->path() / "talk.mp4"; }

    // A job of the kind on the clip, writing into `out`.
    JobContext context_for(JobKind kind, const nlohmann::json& options, bool hardware) const
    {
        JobContext context;
        context.job.tool = kind;
        context.job.inputs = {clip().string()};
        context.job.output_dir = out.path().string();
        context.job.options = options;
        context.settings.hardware_encoding = hardware;
        context.progress = [](double) {};
        return context;
    }

    ScratchDir bin;
    ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().native()};
    ScratchDir out;

  private:
    std::string script_;
    std::string failing_;
    static inline std::unique_ptr<ScratchDir> clip_folder_;
};

} // namespace ruvo::testing
