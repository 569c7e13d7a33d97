/*
 * Finds a usable hardware H.264 encoder by looking for device files and then letting FFmpeg encode
 * a test clip with each candidate in turn. The free functions at the end share one H264Detection.
 * Its known_or_start() launches pick() on a background thread, and pick() runs detect() and stores
 * the answer. mutex_ guards answer_, detecting_ and the handover of background_, but is let go
 * during the test runs, so asking for the answer does not wait for FFmpeg.
 */
#include "engines/programs/h264_detect.h"

#include <fstream>

#include "core/error.h"
#include "engines/programs/program_runner.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

constexpr std::string_view kIntelVendor = "0x8086";
constexpr std::string_view kAmdVendor = "0x1002";

H264Detection& process_detection()
{
    static H264Detection detection;
    return detection;
}

// Whether a graphics device of the vendor (its PCI id, as sysfs writes it) is present.
bool has_graphics_device(const fs::path& root, std::string_view vendor)
{
    std::error_code error;
    // The error_code forms end the loop quietly when the folder is missing or cannot be read.
    // Entries without a device/vendor file fail the read below and are passed over.
    for (fs::directory_iterator it(root / "sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        std::ifstream file(it->path() / "device/vendor");
        std::string id;
        if (file >> id && id == vendor) return true;
    }
    return false;
}

} // namespace

std::vector<std::string> h264_test_args(H264Encoder encoder)
{
    // The clip comes from lavfi's color source and goes to the null muxer, so a test needs neither
    // an input file nor a place to write.
    return {"-hide_banner",
            "-nostdin",
            "-v",
            "error",
            "-f",
            "lavfi",
            "-i",
            "color=c=black:s=256x256:r=30",
            "-frames:v",
            "5",
            "-c:v",
            std::string(h264_encoder_name(encoder)),
            "-pix_fmt",
            std::string(h264_pixel_format(encoder)),
            "-f",
            "null",
            "-"};
}

std::vector<H264Encoder> h264_candidates_here(const fs::path& root)
{
    std::vector<H264Encoder> candidates;
    std::error_code error;
    if (fs::exists(root / "dev/nvidiactl", error)) candidates.push_back(H264Encoder::Nvenc);
    if (has_graphics_device(root, kIntelVendor)) candidates.push_back(H264Encoder::Qsv);
    if (has_graphics_device(root, kAmdVendor)) candidates.push_back(H264Encoder::Amf);
    return candidates;
}

H264Detection::H264Detection(std::chrono::seconds candidate_limit, H264CandidatesFn candidates)
    : limit_(candidate_limit), candidates_(std::move(candidates))
{
}

H264Detection::~H264Detection() = default;

H264Encoder H264Detection::pick(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // A detection that was stopped leaves the cell empty and nobody detecting: then this
    // caller takes over.
    if (!changed_.wait(lock, stop, [this] { return answer_.has_value() || !detecting_; }))
        throw EngineError::cancelled();
    // The wait hands back its condition, so a stored answer is returned even to a caller whose
    // stop is already requested.
    if (answer_) return *answer_;
    detecting_ = true;
    lock.unlock();

    std::optional<H264Encoder> found;
    try {
        found = detect(stop, candidates_());
    } catch (...) {
        // detecting_ must be cleared and the waiters woken on failure too, or they would sleep on
        // with no one detecting.
        lock.lock();
        detecting_ = false;
        lock.unlock();
        changed_.notify_all();
        throw;
    }
    lock.lock();
    answer_ = found;
    detecting_ = false;
    lock.unlock();
    changed_.notify_all();
    return *found;
}

std::optional<H264Encoder> H264Detection::known_or_start()
{
    std::lock_guard lock(mutex_);
    // A finished thread stays joinable, so the background run starts at most once until reset()
    // takes it away. This also covers the moment before pick() sets detecting_.
    if (answer_ || detecting_ || background_.joinable()) return answer_;
    // Called under the lock, so the candidates function must not call back into this object.
    if (candidates_().empty()) {
        answer_ = H264Encoder::Software;
        return answer_;
    }
    background_ = std::jthread([this](std::stop_token stop) {
        try {
            pick(std::move(stop));
        } catch (const EngineError&) {
            // Stopped: the program is ending, or the answer is being reset.
        }
    });
    return std::nullopt;
}

H264Encoder H264Detection::detect(const std::stop_token& stop, const std::vector<H264Encoder>& candidates) const
{
    for (const H264Encoder candidate : candidates) {
        try {
            run_with_limit(program_command("ffmpeg", h264_test_args(candidate)), "ffmpeg", limit_, stop);
            return candidate;
        } catch (const EngineError&) {
            // This candidate cannot encode here; the reason does not matter.
        }
        // A stop must not pass for a failed candidate, or the fallback would be stored.
        if (stop.stop_requested()) throw EngineError::cancelled();
    }
    return H264Encoder::Software;
}

std::optional<H264Encoder> H264Detection::stored() const
{
    std::lock_guard lock(mutex_);
    return answer_;
}

void H264Detection::reset(std::optional<H264Encoder> answer)
{
    std::jthread background;
    {
        std::lock_guard lock(mutex_);
        background = std::move(background_);
    }
    // Outside the lock: the background detection takes it to finish.
    background = {};
    // Set only after the join, so that the ended run cannot overwrite the new answer.
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

std::optional<H264Encoder> known_h264_encoder()
{
    return process_detection().known_or_start();
}

void start_h264_detection()
{
    process_detection().known_or_start();
}

void reset_h264_encoder(std::optional<H264Encoder> answer)
{
    process_detection().reset(answer);
}

} // namespace ruvo
