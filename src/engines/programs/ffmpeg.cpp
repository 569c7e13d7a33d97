#include "engines/programs/ffmpeg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <sstream>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/system_reason.h"
#include "text/decimal.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// FFmpeg's own default keeps far fewer; the failure text takes the last four of these.
constexpr std::size_t kErrorLinesKept = 30;
constexpr std::chrono::seconds kListingTimeLimit{60};

// Demuxers that open further files or addresses named inside their input, or that run
// something other than a file: a crafted input must never reach one of them.
constexpr std::array<std::string_view, 13> kFollowingDemuxers = {"concat",
                                                                 "dash",
                                                                 "hls",
                                                                 "imf",
                                                                 "sdp",
                                                                 "rtsp",
                                                                 "rtp",
                                                                 "sap",
                                                                 "lavfi",
                                                                 "avisynth",
                                                                 "vapoursynth",
                                                                 "ffmetadata",
                                                                 "webm_dash_manifest"};

// The containers of nearly every file people convert (MP4 and QuickTime, Matroska and WebM,
// AVI, WAV, MP3, Ogg, FLAC, AAC, Windows Media, MPEG transport and program streams, Flash,
// AIFF, CAF, AC-3, AMR, Monkey's Audio, WavPack, MXF, DV). None follows a name in its input.
// FFprobe names the container a file holds whatever the guard allows, and the guard only
// checks that name, so a file of another kind fails once and is probed again with the
// whole list.
constexpr std::string_view kUsualDemuxers =
    "mov,matroska,avi,wav,w64,mp3,ogg,flac,aac,asf,mpegts,mpeg,flv,aiff,caf,ac3,eac3,amr,ape,wv,mxf,dv,gif";

// The progress report on standard output, without the statistics lines.
void append_progress_report(FfmpegArgs& args)
{
    append_args(args, {"-progress", "pipe:1", "-nostats"});
}

// Splits FFmpeg's standard output into lines and reports each accepted one.
class ProgressLines
{
  public:
    ProgressLines(std::optional<double> duration, const std::function<void(float)>& progress)
        : duration_(duration), progress_(progress)
    {
    }

    void feed(std::string_view chunk)
    {
        for (;;) {
            const std::size_t end = chunk.find('\n');
            if (end == std::string_view::npos) break;
            pending_.append(chunk.substr(0, end));
            take_line();
            chunk.remove_prefix(end + 1);
        }
        pending_.append(chunk);
    }

    void finish()
    {
        if (!pending_.empty()) take_line();
    }

  private:
    void take_line()
    {
        if (!is_valid_utf8(pending_)) throw EngineError::io_text("stream did not contain valid UTF-8");
        if (const std::optional<float> fraction = progress_of_line(pending_, duration_)) progress_(*fraction);
        pending_.clear();
    }

    std::optional<double> duration_;
    const std::function<void(float)>& progress_;
    std::string pending_;
};

} // namespace

void append_args(FfmpegArgs& args, std::initializer_list<std::string_view> more)
{
    args.insert(args.end(), more.begin(), more.end());
}

void append_args(FfmpegArgs& args, const FfmpegArgs& more)
{
    args.insert(args.end(), more.begin(), more.end());
}

void append_progress_output(FfmpegArgs& args, const std::filesystem::path& output)
{
    append_progress_report(args);
    args.push_back(path_arg(output));
}

std::optional<double> out_time_of_line(std::string_view line)
{
    line = trim_space(line);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    if (key != "out_time_us" && key != "out_time_ms") return std::nullopt;
    const std::optional<std::uint64_t> micros = parse_decimal<std::uint64_t>(line.substr(equals + 1));
    if (!micros) return std::nullopt;
    return static_cast<double>(*micros) / 1'000'000.0;
}

std::optional<float> progress_of_line(std::string_view line, std::optional<double> duration)
{
    const std::optional<double> seconds = out_time_of_line(line);
    if (!seconds || !duration) return std::nullopt;
    if (!(*duration > 0)) return 0.0F;
    return static_cast<float>(std::min(1.0, *seconds / *duration));
}

std::optional<double> decoded_duration(const std::filesystem::path& path, std::stop_token stop)
{
    FfmpegArgs args{"-hide_banner", "-nostdin"};
    append_args(args, media_input_guard_args());
    append_args(args, {"-i", path_arg(path), "-map", "0:v:0", "-f", "null"});
    // The null muxer's output is "-", which is no path.
    append_progress_report(args);
    args.emplace_back("-");
    const std::string report = run_program("ffmpeg", args, std::move(stop));
    std::optional<double> last;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (const std::optional<double> seconds = out_time_of_line(line)) last = seconds;
    if (last && !(*last > 0)) return std::nullopt;
    return last;
}

void run_ffmpeg_with_progress(const std::vector<std::string>& args, std::optional<double> duration,
                              const std::function<void(float)>& progress,
                              const std::optional<std::filesystem::path>& working_folder, std::stop_token stop)
{
    const ChildCommand command = program_command("ffmpeg", args);
    ProgressLines lines(duration, progress);
    ChildRunOptions options;
    options.stop = std::move(stop);
    options.stderr_lines_kept = kErrorLinesKept;
    if (working_folder) options.working_dir = *working_folder;
    options.on_stdout = [&lines](std::string_view chunk) { lines.feed(chunk); };
    const ChildResult result = run_child(command, options);
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    lines.finish();
    // FFmpeg ends with 0 when only its last writes found no room, the file cut short.
    const std::optional<int> reason = system_reason_in(result.stderr_tail);
    if (result.exit_code != 0 || (reason && is_out_of_room(*reason)))
        throw program_failure("ffmpeg", result.stderr_tail, args);
}

std::string allowed_demuxers(std::string_view listing)
{
    std::istringstream in{std::string(listing)};
    std::string line;
    bool in_table = false;
    std::string allowed;
    while (std::getline(in, line)) {
        if (!in_table) {
            in_table = trim_space(line) == "--";
            continue;
        }
        std::istringstream fields(line);
        std::string flags, names;
        if (!(fields >> flags >> names) || flags.find('D') == std::string::npos) continue;
        bool follows = false;
        std::istringstream each(names);
        for (std::string name; std::getline(each, name, ',');)
            follows = follows ||
                      std::find(kFollowingDemuxers.begin(), kFollowingDemuxers.end(), name) != kFollowingDemuxers.end();
        if (follows) continue;
        if (!allowed.empty()) allowed += ',';
        allowed += names;
    }
    return allowed;
}

namespace
{

// The guard's demuxers: at first kUsualDemuxers, then every allowed one once widened.
struct InputGuard {
    std::mutex mutex;
    std::string demuxers{kUsualDemuxers};
    bool widened = false;
};

InputGuard& input_guard()
{
    static InputGuard guard;
    return guard;
}

} // namespace

std::string_view usual_demuxers()
{
    return kUsualDemuxers;
}

std::vector<std::string> media_input_guard_args()
{
    InputGuard& guard = input_guard();
    const std::scoped_lock lock(guard.mutex);
    return {"-protocol_whitelist", "file,pipe", "-format_whitelist", guard.demuxers};
}

bool widen_media_input_guard(std::stop_token stop)
{
    InputGuard& guard = input_guard();
    const std::scoped_lock lock(guard.mutex);
    if (guard.widened) return false;
    const RunOutput listing = run_with_limit(program_command("ffprobe", {"-hide_banner", "-demuxers"}), "ffprobe",
                                             kListingTimeLimit, std::move(stop));
    std::string demuxers = allowed_demuxers(listing.stdout_bytes);
    if (demuxers.empty()) throw EngineError::message("ffprobe listed no demuxers");
    guard.demuxers = std::move(demuxers);
    guard.widened = true;
    return true;
}

} // namespace ruvo
