/*
 * Refuses videos whose picture exceeds the size limits, and writes a MediaInfo as JSON whose keys
 * keep their insertion order. Neither function changes the record.
 */
#include "core/media_info.h"

#include <cmath>
#include <string>

#include "core/error.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json finite_or_null(std::optional<double> value)
{
    // JSON has no NaN or infinity, so these become null just like a missing value.
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

} // namespace

void refuse_oversized_picture(const MediaInfo& info)
{
    if (!info.video) return;
    const std::uint32_t width = info.video->width;
    const std::uint32_t height = info.video->height;
    // Both limits matter: 8192×4320 is 35,389,440 pixels and passes, while 8192×8192 keeps within
    // the sides but has 67,108,864 pixels and is refused.
    if (width <= kMaxVideoSide && height <= kMaxVideoSide && std::uint64_t{width} * height <= kMaxVideoPixels) return;
    throw EngineError::unsupported("this video's picture is too large (" + std::to_string(width) + "×" +
                                   std::to_string(height) + "); the app handles up to " +
                                   std::to_string(kMaxVideoSide) + " pixels a side and " +
                                   std::to_string(kMaxVideoPixels / 1'000'000) + " megapixels");
}

nlohmann::ordered_json media_info_json(const MediaInfo& info)
{
    nlohmann::ordered_json out;
    out["duration"] = finite_or_null(info.duration);
    out["size"] = info.size ? nlohmann::ordered_json(*info.size) : nlohmann::ordered_json(nullptr);
    out["container"] = info.container;
    // Set before the test so that the key exists, in its place, even without a video stream;
    // "audio" does the same.
    out["video"] = nullptr;
    if (info.video) {
        out["video"] = {{"codec", info.video->codec},
                        {"width", info.video->width},
                        {"height", info.video->height},
                        {"fps", finite_or_null(info.video->fps)}};
    }
    out["audio"] = nullptr;
    if (info.audio) {
        out["audio"] = {
            {"codec", info.audio->codec}, {"channels", info.audio->channels}, {"sampleRate", info.audio->sample_rate}};
    }
    return out;
}

} // namespace ruvo
