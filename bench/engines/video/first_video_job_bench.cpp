// The first video job of a running program against the tool by hand as a whole process:
// a fresh process of ours, once started, runs one job (the engine's job body: options,
// probe, checks, FFmpeg, the output's name) and reports how long that took; beside it one
// FFmpeg run, start to end. The start of our process is left out, as the program is
// already running when a user's first job comes; whatever the job does once per process
// (the probe of the file, the input guard) is in. A 60 s 640 x 360 H.264/AAC
// clip at 25 frames a second with a key frame every 2 s: its sound to MP3 (against the
// very FFmpeg command the job runs), and a trim from the key frame at 12 s to the end
// (against `ffmpeg -ss 12 -i … -c copy`; the job copies it too, since the cut is exact, and
// tells that from the packets the copy itself lists).
// The sides take turns, the one going first changing from round to round; the medians of
// each side and of the per-round ratios are printed. Run with RUVO_BIN_DIR set to the
// program folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/ffprobe.h"
#include "engines/video/video_job.h"
#include "engines/video/video_options.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "support/talk_clip.h"

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
constexpr int kRounds = 9;

// The process's own role: one job, then the end.
int run_one_job(const char* options, const char* input, const char* output_dir, bool probed_before)
{
    // As when the screen has shown the file's details before the job starts.
    if (probed_before) ruvo::video_probe(input, {});
    ruvo::JobContext context;
    context.job.tool = ruvo::JobKind::Video;
    context.job.inputs = {input};
    context.job.output_dir = output_dir;
    context.job.options = json::parse(options);
    context.progress = [](double) {};
    const auto began = std::chrono::steady_clock::now();
    try {
        ruvo::run_video_job(ruvo::parse_video_plan(context.job.options), context, {});
    } catch (const ruvo::EngineError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return 0;
}

// The child's own report of its time when `reported`, else its whole run.
double run_timed(const ruvo::ChildCommand& command, bool reported)
{
    const auto began = std::chrono::steady_clock::now();
    const ruvo::ChildResult result = ruvo::run_child(command, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (result.exit_code != 0) {
        const std::string last = result.stderr_tail.empty() ? "" : result.stderr_tail.back();
        throw ruvo::EngineError::message(command.program.string() + " failed: " + last);
    }
    return reported ? std::stod(result.stdout_bytes) : seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Row {
    std::string name;
    bool probed_before;
    json options;
    std::vector<std::string> by_hand; // FFmpeg's arguments after the input, the output last
    std::string extension;
    std::vector<double> ours;
    std::vector<double> theirs;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--one-job") == 0)
        return run_one_job(argv[2], argv[3], argv[4], std::strcmp(argv[5], "probed") == 0);

    const ruvo::WorkDir work;
    const fs::path clip = work.path() / "talk.mp4";
    const std::vector<std::string> make_clip = ruvo::bench::talk_clip_args(clip);
    run_timed({kFfmpeg, make_clip}, false);
    const fs::path self = fs::canonical("/proc/self/exe");
    std::vector<Row> rows{
        {"to MP3",
         false,
         {{"format", "mp3"}},
         {"-map", "0:a:0", "-vn", "-c:a", "libmp3lame", "-b:a", "192k", "-sn", "-dn", "-f", "mp3"},
         "mp3",
         {},
         {}},
        {"to MP3, the file probed before",
         true,
         {{"format", "mp3"}},
         {"-map", "0:a:0", "-vn", "-c:a", "libmp3lame", "-b:a", "192k", "-sn", "-dn", "-f", "mp3"},
         "mp3",
         {},
         {}},
        {"trim from a key frame, copied",
         false,
         {{"format", "mp4"}, {"trim", {{"start", 12}}}},
         {"-c", "copy"},
         "mp4",
         {},
         {}},
        {"trim, the file probed before",
         true,
         {{"format", "mp4"}, {"trim", {{"start", 12}}}},
         {"-c", "copy"},
         "mp4",
         {},
         {}},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (Row& row : rows) {
            const fs::path ours_dir = work.path() / "ours";
            const fs::path theirs_dir = work.path() / "theirs";
            for (const fs::path& folder : {ours_dir, theirs_dir}) {
                fs::remove_all(folder);
                fs::create_directories(folder);
            }
            const ruvo::ChildCommand ours{self,
                                          {"--one-job", row.options.dump(), clip.string(), ours_dir.string(),
                                           row.probed_before ? "probed" : "fresh"}};
            std::vector<std::string> args{"-hide_banner", "-nostdin", "-v", "error", "-y"};
            if (row.options.contains("trim")) args.insert(args.end(), {"-ss", "12"});
            args.insert(args.end(), {"-i", clip.string()});
            args.insert(args.end(), row.by_hand.begin(), row.by_hand.end());
            args.push_back((theirs_dir / ("talk." + row.extension)).string());
            const ruvo::ChildCommand theirs{kFfmpeg, args};
            if (round % 2 == 0) {
                row.ours.push_back(run_timed(ours, true));
                row.theirs.push_back(run_timed(theirs, false));
            } else {
                row.theirs.push_back(run_timed(theirs, false));
                row.ours.push_back(run_timed(ours, true));
            }
        }
    }
    std::printf("%-32s %6s | %9s %9s | %s\n", "first job of a running program", "rounds", "ours", "by hand",
                "ratio (median of rounds)");
    for (const Row& row : rows) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.ours.size(); ++i)
            ratios.push_back(row.ours[i] / row.theirs[i]);
        std::printf("%-32s %6zu | %7.0f ms %7.0f ms | %.2f\n", row.name.c_str(), row.ours.size(),
                    1000 * median(row.ours), 1000 * median(row.theirs), median(ratios));
    }
    std::printf("target: to MP3 and the copied trim each within 1.3x the tool by hand\n");
    return 0;
}
