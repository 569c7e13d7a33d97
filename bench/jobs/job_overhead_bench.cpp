// Small jobs whose own work takes a fraction of a second, where anything a job does
// before its program runs shows: split and merge of 200 pages against qpdf, a video's
// sound to MP3 against the same FFmpeg command, and a trim from a key frame to the end,
// which copies the streams, against `ffmpeg -ss -c copy`. The jobs run as the program runs them (the engine's
// job body, its probes and checks included); neither side pays a program start of ours.
// Run with RUVO_BIN_DIR set to the program folder.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/output_folder.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/run_program.h"
#include "engines/pdf/sample_pdf.h"
#include "engines/video/video_job.h"
#include "engines/video/video_options.h"
#include "fs/outputs.h"
#include "support/interleaved.h"
#include "support/ratio_reporter.h"
#include "support/talk_clip.h"

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo::bench::run_program;
using ruvo::bench::time_into_empty_folder;

const ruvo::WorkDir work;

const fs::path& pdf()
{
    static const fs::path path = ruvo::bench::sample_pdf(work.path(), 200);
    return path;
}

// The 200 pages as files of one page each, in page order.
const std::vector<fs::path>& pages()
{
    static const std::vector<fs::path> files = [] {
        const fs::path folder = work.path() / "pages";
        fs::create_directories(folder);
        run_program("/usr/bin/qpdf", {"--split-pages", pdf().string(), (folder / "p-%d.pdf").string()});
        std::vector<fs::path> found;
        for (int page = 1; page <= 200; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, "p-%03d.pdf", page);
            found.push_back(folder / name);
        }
        return found;
    }();
    return files;
}

// The shared clip, made once.
const fs::path& clip()
{
    static const fs::path path = [] {
        const fs::path file = work.path() / "talk.mp4";
        run_program("/usr/bin/ffmpeg", ruvo::bench::talk_clip_args(file));
        return file;
    }();
    return path;
}

// The splits start with nothing of an earlier run waiting to be written, so that the
// split's one flush to the disk carries its own pieces and not the files qpdf by hand
// left unwritten just before.
void settle_disk(benchmark::State& state)
{
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
}

void ruvo_split(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        settle_disk(state);
        ruvo::run_pdf_job({pdf()}, out, {{"op", "split"}, {"mode", {{"kind", "every"}}}}, {}, {});
    });
}

void qpdf_split(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "qpdf", [&](const fs::path& out) {
        settle_disk(state);
        run_program("/usr/bin/qpdf", {"--split-pages", pdf().string(), (out / "p.pdf").string()});
    });
}

void ruvo_merge(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        ruvo::run_pdf_job(pages(), out, {{"op", "merge"}}, {}, {});
    });
}

void qpdf_merge(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "qpdf", [&](const fs::path& out) {
        std::vector<std::string> args{"--empty", "--pages"};
        for (const fs::path& page : pages())
            args.push_back(page.string());
        args.insert(args.end(), {"--", (out / "merged.pdf").string()});
        run_program("/usr/bin/qpdf", args);
    });
}

void run_video(const json& options, const fs::path& out)
{
    ruvo::JobContext context;
    context.job.tool = ruvo::JobKind::Video;
    context.job.inputs = {clip().string()};
    context.job.output_dir = out.string();
    context.job.options = options;
    context.progress = [](double) {};
    ruvo::run_video_job(ruvo::parse_video_plan(options), context, {});
}

void ruvo_mp3(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        run_video({{"format", "mp3"}}, out);
    });
}

// The command the job runs, without its probe.
void ffmpeg_mp3(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ffmpeg", [&](const fs::path& out) {
        run_program("/usr/bin/ffmpeg",
                    {"-hide_banner", "-nostdin", "-y", "-i", clip().string(), "-map", "0:a:0", "-vn", "-c:a",
                     "libmp3lame", "-b:a", "192k", "-sn", "-dn", "-f", "mp3", (out / "talk.mp3").string()});
    });
}

void ruvo_trim(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ruvo", [&](const fs::path& out) {
        run_video({{"format", "mp4"}, {"trim", {{"start", 12}}}}, out);
    });
}

void ffmpeg_trim(benchmark::State& state)
{
    time_into_empty_folder(state, work.path() / "ffmpeg", [&](const fs::path& out) {
        run_program("/usr/bin/ffmpeg", {"-v", "error", "-y", "-ss", "12", "-i", clip().string(), "-c", "copy",
                                        (out / "talk.mp4").string()});
    });
}

#define RUVO_PAIR_BENCH(name)                                                                                          \
    BENCHMARK(name)                                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()                                                                                                \
        ->Iterations(1)                                                                                                \
        ->Repetitions(7)                                                                                               \
        ->ReportAggregatesOnly(true)

RUVO_PAIR_BENCH(ruvo_split);
RUVO_PAIR_BENCH(qpdf_split);
RUVO_PAIR_BENCH(ruvo_merge);
RUVO_PAIR_BENCH(qpdf_merge);
RUVO_PAIR_BENCH(ruvo_mp3);
RUVO_PAIR_BENCH(ffmpeg_mp3);
RUVO_PAIR_BENCH(ruvo_trim);
RUVO_PAIR_BENCH(ffmpeg_trim);

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::initialize_interleaved(argc, argv);
    pages(); // made before any timing starts
    clip();
    ruvo::bench::RatioReporter reporter({
        {"ruvo_split", "qpdf_split", "split every / qpdf --split-pages (target <= 1.2)"},
        {"ruvo_merge", "qpdf_merge", "merge / qpdf --empty --pages (target <= 1.2)"},
        {"ruvo_mp3", "ffmpeg_mp3", "to MP3 / the same ffmpeg command"},
        {"ruvo_trim", "ffmpeg_trim", "trim / ffmpeg -ss -c copy (target <= 1.2)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
