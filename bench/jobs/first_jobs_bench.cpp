// The first small job of a running program against the tool by hand as a whole process.
// Each round starts a fresh process of ours that binds the engines as the program does
// (PDF jobs through the worker engine, video jobs in this process), then runs one job
// twice, each into an empty folder, and reports both times: the first is what a user's
// first job of that kind pays (the process's own start is left out, as the program is
// running when that job comes), the second what a later one does. Beside it the tool a
// user would otherwise run, start to end: a split of 200 pages against
// `qpdf --split-pages`, a merge of 50 one-page PDFs against `qpdf --empty --pages`, a
// trim from a key frame to the end of a one-minute 640 x 360 clip (the job copies the
// streams, the cut being exact) against `ffmpeg -ss 12 -i … -c copy`, that clip's
// sound to MP3 against the very FFmpeg command the job runs, a trim of a one-minute 1080p
// clip without reordered frames from the key frame at 10 s to the one at 40 s (copied, a
// frame lying right on the end) against `ffmpeg -ss 10 -to 40 -i … -c copy`, and once more
// against that command with the index moved to the front and its file flushed to the disk
// (what every output of the job has), and one page to PNG at
// 150 dpi against `pdftoppm` and `mutool draw`. The video rows run twice: with the file
// never seen before the job, and with its details read first, as the screen reads them
// once the file is chosen (that read is not timed). Every run, ours or theirs, starts with
// nothing of an earlier one waiting to be written to the disk; the split runs once more
// while another program keeps writing to the same disk, as a busy machine does.
// The sides take turns, the one going first changing from round to round; the medians of
// each side and of the per-round ratios of the first job are printed, with the load
// average at the start and the end. Pin the whole run to the cores to compare on, e.g.
// `taskset -c 6,7`. Run with RUVO_BIN_DIR set to the program folder, from the build
// folder (the job worker is found beside this program).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "core/error.h"
#include "engines/pdf/run_program.h"
#include "engines/pdf/sample_pdf.h"
#include "engines/programs/ffprobe.h"
#include "engines/video/video_job.h"
#include "fs/outputs.h"
#include "platform/child_guard.h"
#include "platform/child_process.h"
#include "support/talk_clip.h"

namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kRounds = 7;
constexpr int kMergedFiles = 50;

struct Inputs {
    fs::path split;               // 200 pages
    std::vector<fs::path> merged; // 50 files of one page
    fs::path clip;                // one minute of H.264/AAC
    fs::path wide;                // one minute of 1080p H.264/AAC without reordered frames
    fs::path page;                // one page
};

Inputs inputs_in(const fs::path& folder)
{
    Inputs inputs{folder / "200.pdf", {}, folder / "talk.mp4", folder / "wide.mp4", folder / "1.pdf"};
    for (int file = 1; file <= kMergedFiles; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "p-%02d.pdf", file);
        inputs.merged.push_back(folder / "pages" / name);
    }
    return inputs;
}

void make_inputs(const fs::path& folder)
{
    using ruvo::bench::run_program;
    using ruvo::bench::sample_pdf;
    sample_pdf(folder, 200);
    sample_pdf(folder, 1);
    fs::create_directories(folder / "pages");
    run_program("/usr/bin/qpdf",
                {"--split-pages", sample_pdf(folder, kMergedFiles).string(), (folder / "pages" / "p-%d.pdf").string()});
    run_program("/usr/bin/ffmpeg", ruvo::bench::talk_clip_args(folder / "talk.mp4"));
    // The fastest preset makes no reordered frames.
    run_program("/usr/bin/ffmpeg", ruvo::bench::keyed_clip_args(folder / "wide.mp4", "1920x1080", 30, "ultrafast"));
}

// A job as the queue hands it to its engine.
struct JobRequest {
    ruvo::JobKind kind;
    std::vector<fs::path> inputs;
    json options;
};

struct Row {
    std::string name;
    JobRequest job;
    // The file's details read before the job, as the screen reads them once it is chosen.
    bool shown_first;
    // The tool by hand: its program and arguments, "{out}" standing for the output folder.
    fs::path program;
    std::vector<std::string> args;
    // Another program writes to the disk meanwhile, on either side.
    bool busy_disk = false;
    // The tool's outputs are flushed to the disk after it, as the job flushes its own.
    bool hand_flushes = false;
    std::vector<double> first;
    std::vector<double> later;
    std::vector<double> theirs;
};

std::vector<Row> rows_for(const Inputs& in)
{
    std::vector<std::string> merge_args{"--empty", "--pages"};
    std::vector<fs::path> merge_inputs;
    for (const fs::path& page : in.merged) {
        merge_args.push_back(page.string());
        merge_inputs.push_back(page);
    }
    merge_args.insert(merge_args.end(), {"--", "{out}/merged.pdf"});
    const std::vector<std::string> mp3_args{"-hide_banner",   "-nostdin", "-v",    "error", "-y",   "-i",
                                            in.clip.string(), "-map",     "0:a:0", "-vn",   "-c:a", "libmp3lame",
                                            "-b:a",           "192k",     "-sn",   "-dn",   "-f",   "mp3",
                                            "{out}/talk.mp3"};
    const std::vector<std::string> trim_args{
        "-hide_banner",   "-nostdin", "-v",   "error",         "-y", "-ss", "12", "-i",
        in.clip.string(), "-c",       "copy", "{out}/talk.mp4"};
    const std::vector<std::string> span_args{
        "-hide_banner", "-nostdin", "-v", "error",          "-y", "-ss",  "10",
        "-to",          "40",       "-i", in.wide.string(), "-c", "copy", "{out}/wide.mp4"};
    const Row split{"split 200 pages",
                    {ruvo::JobKind::Pdf, {in.split}, {{"op", "split"}, {"mode", {{"kind", "every"}}}}},
                    false,
                    "/usr/bin/qpdf",
                    {"--split-pages", in.split.string(), "{out}/p.pdf"}};
    Row split_busy = split;
    split_busy.name = "split 200 pages, disk busy";
    split_busy.busy_disk = true;
    std::vector<Row> rows{
        split,
        split_busy,
        {"merge 50 PDFs", {ruvo::JobKind::Pdf, merge_inputs, {{"op", "merge"}}}, false, "/usr/bin/qpdf", merge_args},
    };
    for (const bool shown : {false, true}) {
        const std::string shown_text = shown ? ", file shown first" : "";
        rows.push_back({"trim, copied" + shown_text,
                        {ruvo::JobKind::Video, {in.clip}, {{"format", "mp4"}, {"trim", {{"start", 12}}}}},
                        shown,
                        "/usr/bin/ffmpeg",
                        trim_args});
        rows.push_back({"trim 10-40 s 1080p, copied" + shown_text,
                        {ruvo::JobKind::Video, {in.wide}, {{"format", "mp4"}, {"trim", {{"start", 10}, {"end", 40}}}}},
                        shown,
                        "/usr/bin/ffmpeg",
                        span_args});
        // By hand with what every output of the job has: the index at the front and the file
        // on the disk.
        std::vector<std::string> span_whole_args = span_args;
        span_whole_args.insert(span_whole_args.end() - 1, {"-movflags", "+faststart"});
        Row span_whole{"trim 10-40 s, hand +faststart, flushed" + shown_text,
                       {ruvo::JobKind::Video, {in.wide}, {{"format", "mp4"}, {"trim", {{"start", 10}, {"end", 40}}}}},
                       shown,
                       "/usr/bin/ffmpeg",
                       span_whole_args};
        span_whole.hand_flushes = true;
        rows.push_back(span_whole);
        rows.push_back({"to MP3" + shown_text,
                        {ruvo::JobKind::Video, {in.clip}, {{"format", "mp3"}}},
                        shown,
                        "/usr/bin/ffmpeg",
                        mp3_args});
    }
    const JobRequest one_page{ruvo::JobKind::Pdf, {in.page}, {{"op", "toImages"}, {"format", "png"}, {"dpi", 150}}};
    rows.push_back({"1 page to PNG / pdftoppm",
                    one_page,
                    false,
                    "/usr/bin/pdftoppm",
                    {"-png", "-r", "150", in.page.string(), "{out}/p"}});
    rows.push_back({"1 page to PNG / mutool draw",
                    one_page,
                    false,
                    "/usr/bin/mutool",
                    {"draw", "-q", "-r", "150", "-o", "{out}/p%d.png", in.page.string()}});
    return rows;
}

// The engine the program binds for the kind.
ruvo::JobEngine engine_for(ruvo::JobKind kind)
{
    if (kind == ruvo::JobKind::Video) return ruvo::video_job_engine(ruvo::installed_model_file());
    return ruvo::worker_engine(kind, [] { return std::size_t{1}; });
}

// Nothing of an earlier run is left waiting to be written, so that a job's flush to the
// disk carries its own files only.
void settle(const fs::path& out)
{
    fs::remove_all(out);
    fs::create_directories(out);
    ::sync();
}

double run_job(const ruvo::JobEngine& engine, const JobRequest& request, const fs::path& out)
{
    settle(out);
    ruvo::JobContext context;
    context.job.id = "bench";
    context.job.tool = request.kind;
    for (const fs::path& input : request.inputs)
        context.job.inputs.push_back(input.string());
    context.job.output_dir = out.string();
    context.job.options = request.options;
    context.progress = [](double) {};
    const auto began = std::chrono::steady_clock::now();
    engine.run(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// The process's own role: the engines bound, then one job twice; "first later" on standard output.
int run_as_program(std::size_t row_index, const fs::path& input_folder, const fs::path& out)
{
    const std::vector<Row> rows = rows_for(inputs_in(input_folder));
    const Row& row = rows.at(row_index);
    const ruvo::JobEngine engine = engine_for(row.job.kind);
    // A running program has started children by then (its converters and the H.264
    // check), and with the first of them the guard that ends them with it.
    ruvo::start_child_guard();
    try {
        if (row.shown_first) ruvo::video_probe(row.job.inputs.front(), {});
        const double first = run_job(engine, row.job, out);
        const double later = run_job(engine, row.job, out);
        std::printf("%.6f %.6f\n", first, later);
    } catch (const ruvo::EngineError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

ruvo::ChildResult run_checked(const ruvo::ChildCommand& command)
{
    const ruvo::ChildResult result = ruvo::run_child(command, {});
    if (result.exit_code != 0 && !(command.program.filename() == "qpdf" && result.exit_code == 3)) {
        const std::string last = result.stderr_tail.empty() ? "" : result.stderr_tail.back();
        throw ruvo::EngineError::message(command.program.string() + " failed: " + last);
    }
    return result;
}

void run_ours(Row& row, std::size_t index, const fs::path& self, const fs::path& input_folder, const fs::path& out)
{
    const ruvo::ChildResult result =
        run_checked({self, {"--as-program", std::to_string(index), input_folder.string(), out.string()}});
    double first = 0;
    double later = 0;
    if (std::sscanf(result.stdout_bytes.c_str(), "%lf %lf", &first, &later) != 2)
        throw ruvo::EngineError::message("no times reported");
    row.first.push_back(first);
    row.later.push_back(later);
}

void run_theirs(Row& row, const fs::path& out)
{
    settle(out);
    std::vector<std::string> args;
    for (std::string arg : row.args) {
        if (const std::size_t at = arg.find("{out}"); at != std::string::npos) arg.replace(at, 5, out.string());
        args.push_back(std::move(arg));
    }
    const auto began = std::chrono::steady_clock::now();
    run_checked({row.program, args});
    if (row.hand_flushes)
        for (const fs::directory_entry& file : fs::directory_iterator(out)) {
            const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) throw ruvo::EngineError::message("cannot flush " + file.path().string());
            ::close(fd);
        }
    row.theirs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

// Another program writing to the disk while it lives: 16 MiB every 40 ms into one file,
// never flushed, as a build linking its programs leaves data waiting to be written.
class BusyDisk
{
  public:
    explicit BusyDisk(const fs::path& file)
        : writer_([file](const std::stop_token& stop) {
              const std::string chunk(std::size_t{16} << 20, 'x');
              for (int written = 0; !stop.stop_requested(); ++written) {
                  std::ofstream out(file, written % 16 == 0 ? std::ios::trunc : std::ios::app);
                  out << chunk;
                  out.close();
                  std::this_thread::sleep_for(std::chrono::milliseconds(40));
              }
              fs::remove(file);
          })
    {
    }

  private:
    std::jthread writer_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--as-program") == 0)
        return run_as_program(std::stoul(argv[2]), argv[3], argv[4]);

    const ruvo::WorkDir work;
    const fs::path input_folder = work.path() / "inputs";
    fs::create_directories(input_folder);
    make_inputs(input_folder);
    const fs::path self = fs::canonical("/proc/self/exe");
    std::vector<Row> rows = rows_for(inputs_in(input_folder));
    const std::string load_before = load_average();
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            Row& row = rows[index];
            const fs::path ours = work.path() / "ours";
            const fs::path theirs = work.path() / "theirs";
            std::optional<BusyDisk> busy;
            if (row.busy_disk) busy.emplace(work.path() / "busy");
            if (round % 2 == 0) {
                run_ours(row, index, self, input_folder, ours);
                run_theirs(row, theirs);
            } else {
                run_theirs(row, theirs);
                run_ours(row, index, self, input_folder, ours);
            }
        }
    }
    std::printf("%-28s %6s | %9s %9s %9s | %s\n", "job of a running program", "rounds", "first", "later", "by hand",
                "first / by hand (median of rounds)");
    for (const Row& row : rows) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row.first.size(); ++i)
            ratios.push_back(row.first[i] / row.theirs[i]);
        std::printf("%-28s %6zu | %6.0f ms %6.0f ms %6.0f ms | %.2f\n", row.name.c_str(), row.first.size(),
                    1000 * median(row.first), 1000 * median(row.later), 1000 * median(row.theirs), median(ratios));
    }
    std::printf("load average: %s at the start, %s at the end\n", load_before.c_str(), load_average().c_str());
    std::printf("target: every first job within 1.3x the tool by hand\n");
    return 0;
}
