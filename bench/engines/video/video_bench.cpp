// The video converter's job against the very same FFmpeg command run by hand, on a 60 s
// 1080p clip with sound: to 720p MP4, to WebM and to GIF. The job probes the input, builds
// the command, reads FFmpeg's progress and moves the result to a free name; the hand run
// is only FFmpeg. Both use the software encoders. Run with RUVO_BIN_DIR set to the program
// folder.
//
// The runs are long (seconds to minutes), so each benchmark is one conversion, and the two
// sides take turns, the one going first changing from pair to pair, so that a machine whose
// load drifts weighs on both alike. Beside the wall time, each run counts the CPU time of
// this process and of the programs it ran (FFprobe, FFmpeg). The probe is also timed alone:
// it is most of what the job adds, and small enough to measure well on a busy machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffprobe.h"
#include "engines/video/video_command.h"
#include "engines/video/video_job.h"
#include "engines/video/video_options.h"
#include "fs/outputs.h"
#include "platform/child_process.h"

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
constexpr std::string_view kOurs = "video_job";
constexpr std::string_view kByHand = "ffmpeg_by_hand";
constexpr std::string_view kProbe = "video_probe";

struct Conversion {
    std::string name;
    json options;
    std::string extension;
    int runs; // per side
};

// The WebM and GIF runs take minutes each, so they run once per side.
const std::vector<Conversion> conversions{
    {"mp4_720p", {{"format", "mp4"}, {"resolution", "720"}}, "mp4", 3},
    {"webm", {{"format", "webm"}}, "webm", 1},
    {"gif", {{"format", "gif"}}, "gif", 1},
};

const ruvo::WorkDir work;

// 60 s of 1080p test picture at 30 frames per second with a 440 Hz tone, H.264 and AAC in
// MP4, made once.
const fs::path& sample_clip()
{
    static const fs::path clip = [] {
        const fs::path path = work.path() / "clip.mp4";
        const ruvo::ChildResult result = ruvo::run_child(
            {kFfmpeg, {"-hide_banner", "-nostdin", "-v",        "error",
                       "-f",           "lavfi",    "-i",        "testsrc2=s=1920x1080:r=30:d=60",
                       "-f",           "lavfi",    "-i",        "sine=frequency=440:sample_rate=48000:duration=60",
                       "-c:v",         "libx264",  "-pix_fmt",  "yuv420p",
                       "-c:a",         "aac",      "-shortest", path.string()}},
            {});
        if (result.exit_code != 0) throw ruvo::EngineError::message("could not make the sample clip");
        return path;
    }();
    return clip;
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system time of this process and of its children that have ended.
double cpu_seconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return total;
}

fs::path fresh_folder(const std::string& name)
{
    const fs::path folder = work.path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void video_job(benchmark::State& state, const Conversion& conversion)
{
    const fs::path& clip = sample_clip();
    const fs::path out = fresh_folder("ours-" + conversion.name);
    ruvo::JobContext context;
    context.job.tool = ruvo::JobKind::Video;
    context.job.inputs = {clip.string()};
    context.job.output_dir = out.string();
    context.job.options = conversion.options;
    context.settings.hardware_encoding = false;
    context.progress = [](double) {};
    for (auto _ : state) {
        const double cpu_before = cpu_seconds();
        ruvo::JobOutputs outputs;
        try {
            outputs = ruvo::run_video_job(ruvo::parse_video_plan(conversion.options), context, {});
        } catch (const ruvo::EngineError& error) {
            state.SkipWithError(error.what());
            break;
        }
        state.PauseTiming();
        state.counters["cpu"] = cpu_seconds() - cpu_before;
        for (const fs::path& output : outputs)
            fs::remove(output);
        state.ResumeTiming();
    }
}

fs::path output_by_hand(const Conversion& conversion)
{
    return work.path() / ("hand-" + conversion.name) / ("clip." + conversion.extension);
}

// The job's command line for the conversion, built once: the probe is not part of a run by hand.
const ruvo::FfmpegArgs& command_by_hand(const Conversion& conversion)
{
    static std::map<std::string, ruvo::FfmpegArgs> built;
    const auto [found, added] = built.try_emplace(conversion.name);
    if (added) {
        const fs::path& clip = sample_clip();
        const ruvo::MediaInfo probe = ruvo::video_probe(clip, {});
        found->second = ruvo::single_conversion_args(
            clip, probe, ruvo::settle_conversion(ruvo::parse_video_plan(conversion.options), probe, false),
            output_by_hand(conversion), ruvo::media_input_guard_args());
    }
    return found->second;
}

void ffmpeg_by_hand(benchmark::State& state, const Conversion& conversion)
{
    const fs::path output = output_by_hand(conversion);
    fresh_folder(output.parent_path().filename());
    const ruvo::FfmpegArgs& args = command_by_hand(conversion);
    for (auto _ : state) {
        const double cpu_before = cpu_seconds();
        const ruvo::ChildResult result = ruvo::run_child({kFfmpeg, args}, {});
        state.PauseTiming();
        state.counters["cpu"] = cpu_seconds() - cpu_before;
        if (result.exit_code != 0) {
            const std::string last = result.stderr_tail.empty() ? "" : ": " + result.stderr_tail.back();
            state.SkipWithError(("ffmpeg failed" + last).c_str());
            break;
        }
        fs::remove(output);
        state.ResumeTiming();
    }
}

// FFprobe on the clip, as the job runs it before every conversion.
void probe(benchmark::State& state)
{
    const fs::path& clip = sample_clip();
    const double cpu_before = cpu_seconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(ruvo::video_probe(clip, {}));
    state.counters["cpu"] = benchmark::Counter(cpu_seconds() - cpu_before, benchmark::Counter::kAvgIterations);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of ours[i] / theirs[i]: the i-th runs of the two sides ran one after the other.
double paired_ratio(const std::vector<double>& ours, const std::vector<double>& theirs)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        ratios.push_back(ours[i] / theirs[i]);
    return median(ratios);
}

// Prints the runs as usual (without colours, for copying), then per conversion each side's
// median wall and CPU time, the ratios of the pairs, and the probe's wall time against the
// run by hand.
class VideoRatioReporter : public benchmark::ConsoleReporter
{
  public:
    VideoRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Times& times = times_[run.run_name.function_name];
            times.wall.push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
            times.cpu.push_back(run.counters.at("cpu").value);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto probe = times_.find(std::string(kProbe));
        const double probe_wall = probe == times_.end() ? 0 : median(probe->second.wall);
        if (probe != times_.end())
            std::printf("\nprobe: %.3f s wall, %.3f s CPU\n", probe_wall, median(probe->second.cpu));
        std::printf("\n%-10s %5s | %10s %10s %7s | %10s %10s %7s | %10s\n", "conversion", "pairs", "wall: job",
                    "by hand", "ratio", "CPU: job", "by hand", "ratio", "probe/hand");
        for (const Conversion& conversion : conversions) {
            const auto ours = times_.find(std::string(kOurs) + "/" + conversion.name);
            const auto theirs = times_.find(std::string(kByHand) + "/" + conversion.name);
            if (ours == times_.end() || theirs == times_.end()) continue;
            const Times& job = ours->second;
            const Times& hand = theirs->second;
            std::printf("%-10s %5zu | %8.2f s %8.2f s %7.3f | %8.2f s %8.2f s %7.3f | %8.2f %%\n",
                        conversion.name.c_str(), std::min(job.wall.size(), hand.wall.size()), median(job.wall),
                        median(hand.wall), paired_ratio(job.wall, hand.wall), median(job.cpu), median(hand.cpu),
                        paired_ratio(job.cpu, hand.cpu), 100 * probe_wall / median(hand.wall));
        }
        std::printf("times: medians; ratios: median of video job / ffmpeg by hand per pair (target <= 1.02)\n");
    }

  private:
    struct Times {
        std::vector<double> wall;
        std::vector<double> cpu;
    };
    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark(std::string(kProbe).c_str(), probe)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    int pair = 0;
    for (const Conversion& conversion : conversions) {
        for (int run = 0; run < conversion.runs; ++run, ++pair) {
            std::vector sides{std::pair{kOurs, &video_job}, std::pair{kByHand, &ffmpeg_by_hand}};
            if (pair % 2 == 1) std::swap(sides[0], sides[1]);
            for (const auto& [side, function] : sides)
                benchmark::RegisterBenchmark((std::string(side) + "/" + conversion.name).c_str(), function, conversion)
                    ->Unit(benchmark::kSecond)
                    ->UseRealTime()
                    ->Iterations(1);
        }
    }
    VideoRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
