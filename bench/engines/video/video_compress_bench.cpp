// Compressing a video to a target size, beside what a user would otherwise run: a
// hand-written two-pass libx264 encode (-pass 1, then -pass 2) at the same picture size
// and the same video and audio bitrates as the compressor's plan. For each clip and
// target: the output's size against the target and the wall time, side by side. The
// clips are made here at start with FFmpeg's test sources: a clean test pattern, and
// the same pattern under heavy moving grain that is far harder to predict.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engines/programs/ffprobe.h"
#include "engines/video/compress_job.h"
#include "engines/video/compress_plan.h"
#include "fs/outputs.h"
#include "platform/child_process.h"

namespace
{

namespace fs = std::filesystem;

// Runs FFmpeg to its end and throws on a non-zero exit code, after printing the last lines of its
// error output. A failed encode therefore ends the benchmark instead of giving a row.
void ffmpeg(std::vector<std::string> args)
{
    // These go in front because the caller's list may end with the output file, after which FFmpeg
    // takes no more options for it. With -nostdin and -y it cannot stop to ask a question.
    args.insert(args.begin(), {"-hide_banner", "-nostdin", "-v", "error", "-y"});
    ruvo::ChildRunOptions options;
    options.time_limit = std::chrono::minutes(20);
    const ruvo::ChildResult result = ruvo::run_child({"/usr/bin/ffmpeg", args}, options);
    if (result.exit_code != 0) {
        for (const auto& line : result.stderr_tail)
            std::cerr << line << '\n';
        throw std::runtime_error("ffmpeg failed");
    }
}

struct Clip {
    std::string name;
    fs::path path;
};

// Makes one file per picture, all with the same tone, so that the clips differ only in how hard
// the picture is to compress. The first text of each pair becomes the table's label, the second is
// FFmpeg's source.
std::vector<Clip> make_clips(const fs::path& dir)
{
    const std::string tone = "sine=f=440:sample_rate=48000:d=60";
    const std::vector<std::pair<std::string, std::string>> pictures{
        {"pattern, 720p 25 fps, 60 s", "testsrc2=s=1280x720:r=25:d=60"},
        {"pattern with grain, 720p 25 fps, 60 s", "testsrc2=s=1280x720:r=25:d=60,noise=alls=24:allf=t+u"},
    };
    std::vector<Clip> clips;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const fs::path path = dir / ("clip" + std::to_string(i) + ".mp4");
        ffmpeg({"-f",   "lavfi",   "-i",        pictures[i].second, "-f",   "lavfi", "-i",   tone,
                "-c:v", "libx264", "-preset",   "ultrafast",        "-crf", "14",    "-c:a", "aac",
                "-b:a", "192k",    "-shortest", path.native()});
        clips.push_back({pictures[i].first, path});
    }
    return clips;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double bytes = 0;
    double seconds = 0;
    int passes = 0;
};

// Times one compress job and reads the number of passes from its progress, as the result does not
// give it. The output is removed after measuring, so the next run starts without it.
Result run_compressor(const fs::path& clip, const nlohmann::json& options, const fs::path& out)
{
    ruvo::JobContext job;
    job.job.tool = ruvo::JobKind::Compress;
    job.job.inputs = {clip.string()};
    job.job.output_dir = out.string();
    job.job.options = options;
    // Keeps the job on software encoding, like the libx264 run it is set beside.
    job.settings.hardware_encoding = false;
    // Each later pass reports above the share of the one before it.
    double highest = 0;
    job.progress = [&](double fraction) {
        // A report of 1 is left out, because it would look like a third pass whatever the job did.
        if (fraction < 1) highest = std::max(highest, fraction);
    };
    const auto start = std::chrono::steady_clock::now();
    const ruvo::JobOutputs outputs = ruvo::run_compress_job(ruvo::parse_compress_options(options), job);
    // Braces evaluate from left to right, so the size is read before the clock. A highest share of
    // 0.75 counts as two passes, 0.9 as three, and 0.6 or less as one.
    Result result{double(fs::file_size(outputs.at(0))), seconds_since(start),
                  highest > 0.8   ? 3
                  : highest > 0.6 ? 2
                                  : 1};
    fs::remove(outputs.at(0));
    return result;
}

// Takes the picture size and bitrates from the plan. The clock covers both passes, as a user would
// wait for both.
Result run_two_pass(const fs::path& clip, const ruvo::CompressPlan& plan, const fs::path& dir)
{
    const std::string scale = "scale=" + std::to_string(plan.width) + ":" + std::to_string(plan.height);
    const std::string video_kbps = std::to_string(plan.video_kbps) + "k";
    const std::string log = (dir / "x264-pass").native();
    const fs::path output = dir / "two-pass.mp4";
    const auto start = std::chrono::steady_clock::now();
    // The first pass only gathers statistics, so it drops the sound and the picture output. Its
    // scale and bitrate must stay the same as in the second pass, which reads those statistics
    // through the same log name.
    ffmpeg({"-i", clip.native(), "-vf", scale, "-c:v", "libx264", "-b:v", video_kbps, "-pass", "1", "-passlogfile", log,
            "-an", "-f", "null", "/dev/null"});
    ffmpeg({"-i", clip.native(), "-vf", scale, "-c:v", "libx264", "-b:v", video_kbps, "-pass", "2", "-passlogfile", log,
            "-c:a", "aac", "-b:a", std::to_string(plan.audio_kbps) + "k", "-movflags", "+faststart", output.native()});
    Result result{double(fs::file_size(output)), seconds_since(start), 2};
    fs::remove(output);
    return result;
}

std::string row_text(const std::string& clip, double mb, const ruvo::CompressPlan& plan, const std::string& tool,
                     const Result& result)
{
    // A megabyte is 1,000,000 bytes here. An output of 2,940,000 bytes for a 3 MB target shows as
    // -2.0 %.
    const double target = mb * 1e6;
    char text[512];
    // snprintf cuts a row longer than 511 characters rather than write past the buffer.
    std::snprintf(text, sizeof text, "| %s | %g MB | %ux%u, %u+%u kbps | %s | %.3f MB | %+.1f %% | %d | %.1f s |",
                  clip.c_str(), mb, plan.width, plan.height, plan.video_kbps, plan.audio_kbps, tool.c_str(),
                  result.bytes / 1e6, (result.bytes - target) / target * 100, result.passes, result.seconds);
    return text;
}

} // namespace

int main()
{
    const ruvo::WorkDir work;
    const std::vector<Clip> clips = make_clips(work.path());
    std::cout << "| clip | target | plan | tool | output | vs target | passes | time |\n"
                 "|---|---|---|---|---|---|---|---|\n";
    for (const Clip& clip : clips) {
        const ruvo::MediaInfo probe = ruvo::video_probe(clip.path, {});
        // Over 60 s, 3 MB leaves about 400 kbit/s for picture and sound together, and 10 MB about
        // 1333.
        for (const double mb : {3.0, 10.0}) {
            const nlohmann::json options = {{"mode", {{"kind", "target"}, {"mb", mb}}}};
            // This plan feeds the run by hand and the plan column of both rows; the compress job
            // is given only the options.
            const ruvo::CompressPlan plan = ruvo::plan_compression(probe, ruvo::parse_compress_options(options));
            // std::endl flushes, so each row shows as soon as its encode is done.
            std::cout << row_text(clip.name, mb, plan, "compress job", run_compressor(clip.path, options, work.path()))
                      << std::endl;
            std::cout << row_text(clip.name, mb, plan, "ffmpeg libx264 two-pass",
                                  run_two_pass(clip.path, plan, work.path()))
                      << std::endl;
        }
    }
    return 0;
}
