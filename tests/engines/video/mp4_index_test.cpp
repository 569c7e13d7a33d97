// Where the video job's MP4 and MOV outputs keep their index: at the front, before the
// media, as players reading over a network need it, whether the trim was copied (the index
// written into room kept for it), encoded (moved there after writing), or copied with too
// little room (made again and moved there). Judged with Debian's FFprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/programs/ffprobe.h"
#include "engines/video/one_video_job.h"
#include "support/media_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchDir;

// Four seconds at 30 frames a second without reordered frames, a key frame every second,
// with AAC sound: a trim from one whole second to another is copied.
void make_keyed_clip(const fs::path& file)
{
    testing::ffmpeg({"-f",        "lavfi",       "-i",      "testsrc2=s=160x120:r=30:d=4",
                     "-f",        "lavfi",       "-i",      "sine=f=440:sample_rate=48000:d=4",
                     "-shortest", "-c:v",        "libx264", "-preset",
                     "veryfast",  "-bf",         "0",       "-g",
                     "30",        "-keyint_min", "30",      "-sc_threshold",
                     "0",         "-c:a",        "aac",     file.native()});
}

// The file's top-level boxes in order, as FFprobe's trace names them.
std::vector<std::string> top_level_boxes(const fs::path& file)
{
    // The trace goes to the error output.
    const std::string trace =
        testing::checked_tool("sh", {"-c", "exec /usr/bin/ffprobe -v trace \"$0\" 2>&1", file.native()});
    std::vector<std::string> boxes;
    const std::string marker = "type:'";
    for (std::size_t at = 0; (at = trace.find(marker, at)) != std::string::npos; at += marker.size()) {
        const std::size_t end = trace.find('\'', at + marker.size());
        const std::size_t line_end = trace.find('\n', end);
        if (trace.substr(end, line_end - end).find("parent:'root'") == std::string::npos) continue;
        boxes.push_back(trace.substr(at + marker.size(), end - at - marker.size()));
    }
    return boxes;
}

bool index_before_media(const fs::path& file)
{
    const std::vector<std::string> boxes = top_level_boxes(file);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    return moov != boxes.end() && mdat != boxes.end() && moov < mdat;
}

class Mp4Index : public ::testing::Test
{
  protected:
    // The job's one output of `clip` under `options`, into a folder of its own.
    fs::path convert(const fs::path& clip, const json& options, const std::string& folder_name)
    {
        const fs::path folder = out.path() / folder_name;
        fs::create_directories(folder);
        return testing::one_video_output(clip, options, folder);
    }

    ScratchDir clips;
    ScratchDir out;
};

TEST_F(Mp4Index, CopiedAndEncodedOutputsHaveTheirIndexBeforeTheMedia)
{
    const struct {
        const char* name;
        const char* format;
        double start;
        double end;
        bool probed_before; // as the screen reads a file's details once it is chosen
        int frames;
    } cases[] = {
        {"copied", "mp4", 1, 3, false, 60},
        {"copied, probed before", "mp4", 1, 3, true, 60},
        {"copied to QuickTime", "mov", 1, 3, true, 60},
        {"copied to the end", "mp4", 1, 0, true, 90},
        {"encoded", "mp4", 1.5, 3, true, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own, so that none is remembered as probed unless the case says so.
        const fs::path clip = clips.path() / (std::string(c.name) + ".mp4");
        make_keyed_clip(clip);
        if (c.probed_before) video_probe(clip, {});
        json trim{{"start", c.start}};
        if (c.end > 0) trim["end"] = c.end;
        const fs::path output = convert(clip, {{"format", c.format}, {"trim", trim}}, c.name);
        EXPECT_TRUE(index_before_media(output));
        EXPECT_EQ(testing::probe_entries(output, "stream=nb_frames", "v:0"), std::to_string(c.frames));
    }
}

// Passes FFmpeg's arguments on with the room kept for the index cut to a few bytes, and
// notes for each run whether it copies or encodes and how it places the index.
constexpr const char* kTooLittleRoom = R"SH(dir=$(dirname "$0")
previous=""; cut=encoded; index=""
for arg in "$@"; do
  shift
  [ "$previous" = "-c" ] && [ "$arg" = "copy" ] && cut=copied
  if [ "$previous" = "-moov_size" ]; then index="in its room"; arg=64; fi
  [ "$arg" = "+faststart" ] && index="moved"
  set -- "$@" "$arg"; previous="$arg"
done
echo "$cut, $index" >> "$dir/runs"
exec /usr/bin/ffmpeg "$@")SH";

TEST_F(Mp4Index, ACopyWhoseIndexOutgrowsItsRoomIsMadeAgainWithTheIndexMovedToTheFront)
{
    const fs::path clip = clips.path() / "keyed.mp4";
    make_keyed_clip(clip);
    video_probe(clip, {});
    ScratchDir bin;
    testing::write_script(bin.path() / "ffmpeg", kTooLittleRoom);
    const testing::ScopedEnv bin_dir{"RUVO_BIN_DIR", bin.path().native()};

    const fs::path output = convert(clip, {{"format", "mp4"}, {"trim", {{"start", 1}, {"end", 3}}}}, "small");

    EXPECT_EQ(testing::read_text_lines(bin.path() / "runs"),
              (std::vector<std::string>{"copied, in its room", "copied, moved"}));
    EXPECT_TRUE(index_before_media(output));
    EXPECT_EQ(testing::probe_entries(output, "stream=nb_frames", "v:0"), "60");
    EXPECT_NEAR(testing::played_seconds(output, "v:0"), 2.0, 0.001);
}

} // namespace
} // namespace ruvo
