// Trims through the video job with Debian's FFmpeg, on clips made here whose frames carry
// their number: every output holds exactly the frames from the trim start to its end, its
// sound as long as its picture, whichever container the clip comes in and goes out in; a
// cut that copying makes exactly is copied. The clips are made once for the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/video/video_job.h"
#include "engines/video/video_options.h"
#include "support/media_tools.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ffmpeg;
using testing::ScratchDir;

constexpr double kFramesPerSecond = 30;

// 20 s at 30 frames a second, a key frame every 2 s, with a tone. The top 16 rows of frame
// N carry its number: the left half at the level 16 + 8 × (N / 25), the right half at
// 16 + 8 × (N mod 25), steps wide enough to survive encoding; below them FFmpeg's moving
// test picture, as much data as a real clip has between its key frames.
const std::vector<std::string> kNumberedClip{
    "-f",
    "lavfi",
    "-i",
    "testsrc2=s=160x120:r=30:d=20,geq=lum='if(lt(Y\\,16)\\,16+8*if(lt(X\\,W/2)\\,floor(N/25)\\,mod(N\\,25))\\,"
    "lum(X\\,Y))':cb='if(lt(Y\\,16)\\,128\\,cb(X\\,Y))':cr='if(lt(Y\\,16)\\,128\\,cr(X\\,Y))'",
    "-f",
    "lavfi",
    "-i",
    "sine=f=440:sample_rate=48000:d=20",
    "-g",
    "60",
    "-keyint_min",
    "60",
    "-shortest"};

// The numbers of the frames the file shows, in order.
std::vector<int> frame_numbers(const fs::path& file)
{
    const std::string levels =
        ffmpeg({"-i", file.native(), "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                "crop=iw:16:0:0,scale=2:1:flags=area,format=yuv444p,extractplanes=y", "-f", "rawvideo", "-"});
    const auto step = [](char level) { return static_cast<int>(std::lround((std::uint8_t(level) - 16) / 8.0)); };
    std::vector<int> numbers;
    for (std::size_t i = 0; i + 1 < levels.size(); i += 2)
        numbers.push_back(step(levels[i]) * 25 + step(levels[i + 1]));
    return numbers;
}

// The length of the file's sound as decoded, in seconds.
double sound_seconds(const fs::path& file)
{
    constexpr int kRate = 48000;
    const std::string samples =
        ffmpeg({"-i", file.native(), "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(kRate), "-f", "s16le", "-"});
    return static_cast<double>(samples.size()) / 2 / kRate;
}

// The hashes of the video packets, as FFmpeg's framemd5 muxer lists them.
std::vector<std::string> packet_hashes(const fs::path& file)
{
    std::vector<std::string> hashes;
    std::istringstream lines(ffmpeg({"-i", file.native(), "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

// The first frame shown at or after `seconds` from the clip's first frame.
int first_frame_from(double seconds)
{
    return static_cast<int>(std::ceil(seconds * kFramesPerSecond - 1e-6));
}

class TrimFrames : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<ScratchDir>();
        // H.264 without reordered frames, as phones and screen recorders write it, in MP4,
        // QuickTime and Matroska; with reordered frames, as cameras write it; VP9 in WebM;
        // MPEG-2 with MPEG audio in a transport stream, whose streams start at 1.4 s.
        make({"-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-sc_threshold", "0", "-c:a", "aac"}, "keyed.mp4");
        ffmpeg({"-i", clip("keyed.mp4"), "-c", "copy", clip("keyed.mov")});
        ffmpeg({"-i", clip("keyed.mp4"), "-c", "copy", clip("keyed.mkv")});
        make({"-c:v", "libx264", "-preset", "veryfast", "-sc_threshold", "0", "-c:a", "aac"}, "reordered.mp4");
        make({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}, "keyed.webm");
        make({"-c:v", "mpeg2video", "-c:a", "mp2"}, "keyed.ts");
    }
    static void TearDownTestSuite() { clips_.reset(); }

    static std::string clip(const std::string& name) { return (clips_->path() / name).native(); }

    static void make(const std::vector<std::string>& codecs, const std::string& name)
    {
        std::vector<std::string> args = kNumberedClip;
        args.insert(args.end(), codecs.begin(), codecs.end());
        args.push_back(clip(name));
        ffmpeg(args);
    }

    // The job's one output of `source` trimmed from `start` to `end` into `format`.
    fs::path trim(const std::string& source, const std::string& format, double start, double end)
    {
        const json options{{"format", format}, {"trim", {{"start", start}, {"end", end}}}};
        const fs::path folder = out.path() / (source + "-" + format + "-" + std::to_string(start));
        fs::create_directories(folder);
        JobContext context;
        context.job.tool = JobKind::Video;
        context.job.inputs = {clip(source)};
        context.job.output_dir = folder.string();
        context.job.options = options;
        context.settings.hardware_encoding = false;
        context.progress = [](double) {};
        const JobOutputs outputs = run_video_job(parse_video_options(options), context, {});
        EXPECT_EQ(outputs.size(), 1U);
        return outputs.empty() ? fs::path() : fs::path(outputs.front());
    }

    ScratchDir out;

  private:
    static inline std::unique_ptr<ScratchDir> clips_;
};

TEST_F(TrimFrames, EveryTrimHoldsExactlyTheFramesAskedForWithSoundAsLongAndCopiesWhereThatIsExact)
{
    enum class Cut { Encoded, Copied };
    const struct {
        const char* source;
        const char* format;
        double start;
        double end;
        Cut cut;
    } cases[] = {
        // Between key frames: only an encode starts there.
        {"keyed.mp4", "mp4", 3.3, 13.3, Cut::Encoded},
        {"keyed.mov", "mov", 3.3, 13.3, Cut::Encoded},
        {"keyed.mkv", "mkv", 3.3, 13.3, Cut::Encoded},
        {"keyed.webm", "webm", 3.3, 13.3, Cut::Encoded},
        {"reordered.mp4", "mp4", 4.1, 10, Cut::Encoded},
        {"reordered.mp4", "mov", 17.3, 19.97, Cut::Encoded},
        // From a key frame to a whole second, a frame right on the end: copied as it is.
        {"keyed.mp4", "mp4", 4, 14, Cut::Copied},
        {"keyed.mov", "mov", 4, 14, Cut::Copied},
        {"keyed.mkv", "mkv", 4, 14, Cut::Copied},
        {"keyed.webm", "webm", 4, 14, Cut::Copied},
        // A transport stream's MPEG-2 is encoded, on key frames or not.
        {"keyed.ts", "mkv", 3.3, 13.3, Cut::Encoded},
        {"keyed.ts", "mkv", 17.3, 19.97, Cut::Encoded},
        {"keyed.ts", "mp4", 3.3, 13.3, Cut::Encoded},
        {"keyed.ts", "mp4", 17.3, 19.97, Cut::Encoded},
        {"keyed.ts", "mp4", 4, 14, Cut::Encoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.format + " from " + std::to_string(c.start) + " to " +
                     std::to_string(c.end));
        const fs::path output = trim(c.source, c.format, c.start, c.end);
        const std::vector<int> frames = frame_numbers(output);
        const int first = first_frame_from(c.start);
        const int last = first_frame_from(c.end) - 1;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), first);
        EXPECT_EQ(frames.back(), last);
        EXPECT_EQ(std::ssize(frames), last - first + 1) << "each frame once";
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));

        const double picture_seconds = static_cast<double>(frames.size()) / kFramesPerSecond;
        EXPECT_NEAR(sound_seconds(output), picture_seconds, 1 / kFramesPerSecond);

        const std::vector<std::string> source = packet_hashes(clip(c.source));
        const std::vector<std::string> cut = packet_hashes(output);
        const bool copied = std::search(source.begin(), source.end(), cut.begin(), cut.end()) != source.end();
        EXPECT_EQ(copied ? Cut::Copied : Cut::Encoded, c.cut);
    }
}

} // namespace
} // namespace ruvo
