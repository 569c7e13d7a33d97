/*
 * Asks FFprobe what a media file holds and remembers the answers. video_probe looks up the file's
 * current version in a list that the whole process shares under a mutex; on a miss it runs
 * FFprobe, parses the JSON report and stores the result if the file stayed the same meanwhile.
 * remembered_probe does the lookup alone. Missing or oddly typed fields of the report get a
 * fallback, while broken JSON or a report without a usable stream throws, so failures are not
 * remembered.
 */
#include "engines/programs/ffprobe.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/program_runner.h"
#include "text/decimal.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// The standard float syntax: an optional sign, digits, a point, an exponent, "inf" and
// "NaN"; nothing around it.
std::optional<double> parse_float(std::string_view text)
{
    // from_chars takes a minus sign but no plus, so one plus is removed here. A second sign must
    // be refused at once, or "+-5" would read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "12 s", and values out of range, as in "1e999", both give nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Null for a missing key and for a value that is not an object, so lookups can be chained as in
// is_cover_picture. The pointer leads into the object and is good only while that lives.
const json* member(const json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string text_or_unknown(const json& object, const char* key)
{
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : "?";
}

// A non-negative JSON integer, modulo 2^32; 0 for anything else.
std::uint32_t count_of(const json& object, const char* key)
{
    const json* value = member(object, key);
    // The JSON parser stores only whole numbers without a minus sign as unsigned, so -1 and 2.0
    // both give 0.
    if (value == nullptr || !value->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

// A JSON number, or a text that reads as a float.
std::optional<double> number_of(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return parse_float(value->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> rate_of(const json& stream, const char* key)
{
    const json* value = member(stream, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return parse_rational(value->get_ref<const std::string&>());
}

bool has_type(const json& stream, std::string_view type)
{
    const json* value = member(stream, "codec_type");
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == type;
}

// Cover pictures inside music files are video streams marked attached_pic = 1.
bool is_cover_picture(const json& stream)
{
    const json* disposition = member(stream, "disposition");
    const json* attached = disposition != nullptr ? member(*disposition, "attached_pic") : nullptr;
    return attached != nullptr && attached->is_number_integer() && attached->get<std::int64_t>() == 1;
}

std::uint64_t saturate_to_u64(double value)
{
    // Converting a negative, NaN or too large double to an integer is undefined, so these cases
    // are settled before the cast.
    if (std::isnan(value) || value <= 0) return 0;
    // The literal is 2^64, which a double holds exactly; the largest double below it still fits.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

[[noreturn]] void no_streams()
{
    throw EngineError::unsupported("no audio or video found in this file");
}

} // namespace

// "30000/1001" gives about 29.97. Text without a slash gives nothing, even when it is a number.
std::optional<double> parse_rational(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<double> numerator = parse_float(text.substr(0, slash));
    const std::optional<double> denominator = parse_float(text.substr(slash + 1));
    // Written as !(x > 0) so that NaN is refused too. "0/0", FFprobe's text for an unknown rate,
    // ends here as well.
    if (!numerator || !denominator || !(*numerator > 0) || !(*denominator > 0)) return std::nullopt;
    return *numerator / *denominator;
}

// Takes the first audio stream and the first video stream that is no cover picture, then the
// values of the whole file. A music file with a cover thus has audio only, and a file with nothing
// but a cover is refused.
MediaInfo parse_probe_report(std::string_view text)
{
    json report;
    try {
        report = json::parse(text);
    } catch (const json::exception& error) {
        throw EngineError::message(std::string("ffprobe output: ") + error.what());
    }
    const json* streams = member(report, "streams");
    if (streams == nullptr || !streams->is_array() || streams->empty()) no_streams();

    MediaInfo info;
    for (const json& stream : *streams) {
        if (!info.video && stream.is_object() && has_type(stream, "video") && !is_cover_picture(stream)) {
            VideoStreamInfo video;
            video.codec = text_or_unknown(stream, "codec_name");
            video.width = count_of(stream, "width");
            video.height = count_of(stream, "height");
            video.fps = rate_of(stream, "avg_frame_rate");
            // An average rate of "0/0" reads as nothing, and only then does the second field
            // count.
            if (!video.fps) video.fps = rate_of(stream, "r_frame_rate");
            info.video = std::move(video);
        }
        if (!info.audio && stream.is_object() && has_type(stream, "audio")) {
            AudioStreamInfo audio;
            audio.codec = text_or_unknown(stream, "codec_name");
            audio.channels = count_of(stream, "channels");
            const json* rate = member(stream, "sample_rate");
            // FFprobe writes the sample rate as text, unlike width or channels; a JSON number here
            // leaves the field as it was.
            if (rate != nullptr && rate->is_string())
                audio.sample_rate = parse_decimal<std::uint32_t>(rate->get_ref<const std::string&>()).value_or(0);
            info.audio = std::move(audio);
        }
    }
    if (!info.video && !info.audio) no_streams();

    const json* format = member(report, "format");
    if (format != nullptr && format->is_object()) {
        const std::optional<double> duration = number_of(*format, "duration");
        // An unknown, zero or NaN length leaves the duration unset, so callers need not test for
        // 0.
        if (duration && *duration > 0) info.duration = duration;
        // A start below 0 is kept; only infinity and NaN are dropped.
        if (const std::optional<double> start = number_of(*format, "start_time"); start && std::isfinite(*start))
            info.start_time = *start;
        // The size passes through a double, so above 2^53 bytes it may be rounded.
        if (const std::optional<double> size = number_of(*format, "size")) info.size = saturate_to_u64(*size);
        info.container = text_or_unknown(*format, "format_name");
    }
    return info;
}

namespace
{

// A file as it is now; a change to it (written again, replaced) gives another.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    // Ordinary calls can set the modification time back but not this one, so a rewrite that
    // restores the old date still shows.
    std::int64_t changed_ns = 0;
    auto operator<=>(const FileVersion&) const = default;
};

std::optional<FileVersion> file_version(const std::filesystem::path& path)
{
    struct stat info {
    };
    // stat follows symbolic links, so a link has the version of its target. Folders, pipes and
    // devices have none and are never remembered.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; };
    return FileVersion{info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// The last reports, by file version; a few dozen is more than a screen's worth of files.
class ProbeMemory
{
  public:
    // Answers a copy made under the lock, since another thread's keep may drop the entry right
    // after.
    std::optional<MediaInfo> find(const FileVersion& version)
    {
        const std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == version; });
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }
    void keep(const FileVersion& version, const MediaInfo& info)
    {
        const std::lock_guard lock(mutex_);
        // The entry added first goes first, however often it was found. Two threads probing one
        // file at once may both add it; find then answers the earlier entry.
        if (entries_.size() >= kKept) entries_.pop_front();
        entries_.emplace_back(version, info);
    }

  private:
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::deque<std::pair<FileVersion, MediaInfo>> entries_;
};

ProbeMemory& probe_memory()
{
    static ProbeMemory memory;
    return memory;
}

// Runs FFprobe on the one local file with `args` before its name; its report. A file the
// guard's usual demuxers refuse is tried once more with all of them.
std::string run_ffprobe(const std::filesystem::path& path, std::initializer_list<std::string_view> args,
                        std::stop_token stop, std::chrono::seconds limit)
{
    // The guard's options are fetched inside the lambda, so the second run sees the widened list.
    // The stop token is not moved, because it is needed again for the widening and that run.
    const auto run = [&] {
        std::vector<std::string> all = {"-v", "error"};
        append_args(all, media_input_guard_args());
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(path_arg(path));
        return run_with_limit(program_command("ffprobe", std::move(all)), "ffprobe", limit, stop).stdout_bytes;
    };
    // The inner try decides on the second run; the outer one turns any EngineError from either run
    // or from the widening into one "not a media file" message. Only a cancellation passes through
    // unchanged.
    try {
        try {
            return run();
        } catch (const EngineError& error) {
            // A file that never answered is not waited for twice.
            const bool timed_out = error.what() == time_limit_message("ffprobe", limit);
            if (error.kind() == EngineError::Kind::Cancelled || timed_out || !widen_media_input_guard(stop)) throw;
            return run();
        }
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        throw EngineError::unsupported("not a media file ffmpeg can read: " + display_file_name(path));
    }
}

MediaInfo run_probe(const std::filesystem::path& path, std::stop_token stop, std::chrono::seconds limit)
{
    // These options produce the "format" and "streams" members that parse_probe_report reads.
    return parse_probe_report(
        run_ffprobe(path, {"-print_format", "json", "-show_format", "-show_streams"}, std::move(stop), limit));
}

} // namespace

// Never starts FFprobe: a file not yet probed, changed since or not readable as a regular file
// gives nothing.
std::optional<MediaInfo> remembered_probe(const std::filesystem::path& path)
{
    const std::optional<FileVersion> now = file_version(path);
    if (!now) return std::nullopt;
    return probe_memory().find(*now);
}

// The limit holds for each FFprobe run on the file, so a call that needs the second run can take
// longer than it.
MediaInfo video_probe(const std::filesystem::path& path, std::stop_token stop, std::chrono::seconds limit)
{
    // The version must be taken before FFprobe starts; taken only afterwards, it could pair an old
    // report with new content. Without a version the probe still runs, but its result is not kept.
    const std::optional<FileVersion> before = file_version(path);
    if (before)
        if (std::optional<MediaInfo> known = probe_memory().find(*before)) return *std::move(known);
    MediaInfo info = run_probe(path, std::move(stop), limit);
    // Kept only when the file did not change while FFprobe read it.
    if (before && file_version(path) == before) probe_memory().keep(*before, info);
    return info;
}

} // namespace ruvo
