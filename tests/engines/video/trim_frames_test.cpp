// Trims through the video job with Debian's FFmpeg, on clips made here whose frames carry
// their number: every output holds exactly the frames from the trim start to its end, its
// sound as long as its picture, whichever container the clip comes in and goes out in; a
// cut that copying makes exactly is copied. The clips are made once for the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/video/one_video_job.h"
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

// 20 s at 30 frames a second with a tone, kept losslessly. The top 16 rows of frame N
// carry its number: the left half at the level 16 + 8 × (N / 25), the right half at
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
    "-shortest",
    "-c:v",
    "ffv1",
    "-c:a",
    "pcm_s16le"};

// What a file of a picture and sound holds, read by one FFmpeg run: the numbers of the frames it shows,
// in order, the length of its sound as decoded, and the hashes of its video packets as
// FFmpeg's framemd5 muxer lists them.
struct Held {
    std::vector<int> frames;
    double sound_seconds = 0;
    std::vector<std::string> packets;
};

constexpr int kSoundRate = 48000;

Held held_in(const fs::path& file, const fs::path& work)
{
    const fs::path sound = work / "sound.raw";
    const fs::path packets = work / "packets.txt";
    std::vector<std::string> args{"-i", file.native(), "-map", "0:v:0", "-c", "copy", "-f", "framemd5", packets};
    const bool with_sound = !testing::probe_entries(file, "stream=index", "a:0").empty();
    if (with_sound)
        args.insert(args.end(),
                    {"-map", "0:a:0", "-ac", "1", "-ar", std::to_string(kSoundRate), "-f", "s16le", sound.native()});
    args.insert(args.end(),
                {"-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                 "crop=iw:16:0:0,scale=2:1:flags=area,format=yuv444p,extractplanes=y", "-f", "rawvideo", "-"});
    const std::string levels = ffmpeg(args);
    Held held;
    const auto step = [](char level) { return static_cast<int>(std::lround((std::uint8_t(level) - 16) / 8.0)); };
    for (std::size_t i = 0; i + 1 < levels.size(); i += 2)
        held.frames.push_back(step(levels[i]) * 25 + step(levels[i + 1]));
    held.sound_seconds = static_cast<double>(fs::file_size(sound)) / 2 / kSoundRate;
    for (const std::string& line : testing::read_text_lines(packets))
        if (!line.empty() && line[0] != '#') held.packets.push_back(line.substr(line.rfind(',') + 1));
    return held;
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
        std::vector<std::string> numbered = kNumberedClip;
        numbered.push_back(clip("numbered.mkv"));
        ffmpeg(numbered);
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
    static void TearDownTestSuite()
    {
        clips_.reset();
        source_packets_.clear();
    }

    static std::string clip(const std::string& name) { return (clips_->path() / name).native(); }

    // The numbered clip encoded with `codecs`, a key frame every 2 s.
    static void make(const std::vector<std::string>& codecs, const std::string& name)
    {
        std::vector<std::string> args{"-i", clip("numbered.mkv"), "-g", "60", "-keyint_min", "60"};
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
        return testing::one_video_output(clip(source), options, folder);
    }

    // The packet hashes of a clip, read once.
    static const std::vector<std::string>& source_packets(const std::string& name)
    {
        auto [at, added] = source_packets_.try_emplace(name);
        if (added) at->second = held_in(clip(name), clips_->path()).packets;
        return at->second;
    }

    ScratchDir out;

  private:
    static inline std::unique_ptr<ScratchDir> clips_;
    static inline std::map<std::string, std::vector<std::string>> source_packets_;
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
        {"keyed.mp4", "mp4", 3.3, 8.3, Cut::Encoded},
        {"keyed.mov", "mov", 3.3, 8.3, Cut::Encoded},
        {"keyed.mkv", "mkv", 3.3, 8.3, Cut::Encoded},
        {"keyed.webm", "webm", 3.3, 8.3, Cut::Encoded},
        {"reordered.mp4", "mp4", 4.1, 10, Cut::Encoded},
        // A picture that starts 21 ms after its sound (AAC's encoder delay in Matroska),
        // into the formats FFmpeg holds at a constant frame rate.
        {"keyed.mkv", "mp4", 3.3, 8.3, Cut::Encoded},
        {"keyed.mkv", "mov", 4.1, 10, Cut::Encoded},
        {"reordered.mp4", "mov", 17.3, 19.97, Cut::Encoded},
        // From a key frame to a whole second, a frame right on the end: copied as it is.
        {"keyed.mp4", "mp4", 4, 10, Cut::Copied},
        {"keyed.mov", "mov", 4, 10, Cut::Copied},
        {"keyed.mkv", "mkv", 4, 10, Cut::Copied},
        {"keyed.webm", "webm", 4, 10, Cut::Copied},
        // From a key frame to the picture's end, the file's length (its sound) running on
        // a little past it in Matroska and WebM.
        {"keyed.mp4", "mp4", 16, 20, Cut::Copied},
        {"keyed.mkv", "mkv", 16, 20, Cut::Copied},
        {"keyed.webm", "webm", 16, 20, Cut::Copied},
        // A transport stream's MPEG-2 is encoded, on key frames or not.
        {"keyed.ts", "mkv", 3.3, 8.3, Cut::Encoded},
        {"keyed.ts", "mkv", 17.3, 19.97, Cut::Encoded},
        {"keyed.ts", "mp4", 3.3, 8.3, Cut::Encoded},
        {"keyed.ts", "mp4", 17.3, 19.97, Cut::Encoded},
        {"keyed.ts", "mp4", 4, 10, Cut::Encoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.format + " from " + std::to_string(c.start) + " to " +
                     std::to_string(c.end));
        const fs::path output = trim(c.source, c.format, c.start, c.end);
        const Held held = held_in(output, output.parent_path());
        const std::vector<int>& frames = held.frames;
        const int first = first_frame_from(c.start);
        const int last = first_frame_from(c.end) - 1;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), first);
        EXPECT_EQ(frames.back(), last);
        EXPECT_EQ(std::ssize(frames), last - first + 1) << "each frame once";
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));

        // Matroska does not record AAC's encoder delay: its 1024 samples of silence before
        // the sound decode as sound.
        const bool encoder_delay_kept = std::string_view(c.format) == "mkv" && c.cut == Cut::Encoded;
        const double sound_seconds = held.sound_seconds - (encoder_delay_kept ? 1024.0 / kSoundRate : 0);
        const double picture_seconds = static_cast<double>(frames.size()) / kFramesPerSecond;
        EXPECT_NEAR(sound_seconds, picture_seconds, 1 / kFramesPerSecond);

        const std::vector<std::string>& source = source_packets(c.source);
        const bool copied =
            std::search(source.begin(), source.end(), held.packets.begin(), held.packets.end()) != source.end();
        EXPECT_EQ(copied ? Cut::Copied : Cut::Encoded, c.cut);
    }
}

} // namespace
} // namespace ruvo
