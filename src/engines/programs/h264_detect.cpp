#include "engines/programs/h264_detect.h"

#include "core/error.h"
#include "engines/programs/program_runner.h"

namespace ruvo
{
namespace
{

// Video Toolbox is only ever present on Apple systems, and software is the fallback.
constexpr H264Encoder candidates[] = {H264Encoder::Nvenc, H264Encoder::Qsv, H264Encoder::Amf, H264Encoder::Mf};

H264Detection& process_detection()
{
    static H264Detection detection;
    return detection;
}

} // namespace

std::vector<std::string> h264_test_args(H264Encoder encoder)
{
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

H264Detection::H264Detection(std::chrono::seconds candidate_limit) : limit_(candidate_limit) {}

H264Encoder H264Detection::pick(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // A detection that was stopped leaves the cell empty and nobody detecting: then this
    // caller takes over.
    if (!changed_.wait(lock, stop, [this] { return answer_.has_value() || !detecting_; }))
        throw EngineError::cancelled();
    if (answer_) return *answer_;
    detecting_ = true;
    lock.unlock();

    std::optional<H264Encoder> found;
    try {
        found = detect(stop);
    } catch (...) {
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

H264Encoder H264Detection::detect(const std::stop_token& stop) const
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

void H264Detection::forget()
{
    std::lock_guard lock(mutex_);
    answer_.reset();
}

H264Encoder pick_h264_encoder(std::stop_token stop)
{
    return process_detection().pick(std::move(stop));
}

void forget_h264_encoder()
{
    process_detection().forget();
}

} // namespace ruvo
