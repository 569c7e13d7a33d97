/*
 * Holds either a remembered report or a running probe, whose outcome take moves once into info_ or
 * failure_; so_far only polls for it, get blocks.
 */
#include "engines/video/probe_ahead.h"

#include <chrono>
#include <utility>

#include "engines/programs/ffprobe.h"

namespace ruvo
{

ProbeAhead::ProbeAhead(const std::filesystem::path& input, std::stop_token stop) : info_(remembered_probe(input))
{
    // A future from std::async waits in its destructor, so destroying this object waits for the
    // probe to end.
    if (!info_)
        probing_ = std::async(std::launch::async, [input, stop = std::move(stop)] { return video_probe(input, stop); });
}

const std::optional<MediaInfo>& ProbeAhead::so_far()
{
    take(false);
    return info_;
}

const MediaInfo& ProbeAhead::get()
{
    take(true);
    if (failure_) std::rethrow_exception(failure_);
    return *info_;
}

void ProbeAhead::take(bool wait)
{
    // Reading the future makes it invalid, so later calls return here and keep the stored outcome.
    if (!probing_.valid() || (!wait && probing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)) return;
    try {
        info_ = probing_.get();
    } catch (...) {
        // Kept so that so_far does not throw and each get throws the same failure.
        failure_ = std::current_exception();
    }
}

} // namespace ruvo
