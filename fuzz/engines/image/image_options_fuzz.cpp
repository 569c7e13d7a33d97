// Any JSON at all through the image options reader: it either answers with options
// that keep every promise the later steps rely on, or refuses with EngineError.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/color.h"
#include "core/error.h"
#include "engines/image/image_options.h"
#include "engines/image/resize_plan.h"

namespace
{

using ruvo::PictureSize;

// Aborting makes the fuzzer record the input as a crash, and unlike assert it also works in builds
// with NDEBUG.
void require(bool holds)
{
    if (!holds) std::abort();
}

void check_plans(const ruvo::ImageOptions& options)
{
    // Extreme shapes: with 20000 x 1, a reduction to 1 percent would round the height to 0 unless
    // the plan holds it at 1. The last one has the largest 32-bit sides.
    constexpr std::array<PictureSize, 6> kPictures{
        {{1, 1}, {3, 3}, {4000, 3000}, {20000, 1}, {1, 70000}, {4294967295U, 4294967295U}}};
    for (const PictureSize picture : kPictures) {
        const ruvo::ResizePlan plan = ruvo::plan_resize(options.resize, picture, options.format);
        const PictureSize size = ruvo::planned_size(plan, picture);
        require(size.width >= 1 && size.height >= 1);
        if (options.format == ruvo::ImageFormat::Ico) require(size.width <= 256 && size.height <= 256);
        // A Keep plan is exempt, since it leaves a picture at its own size, which may already
        // exceed these limits.
        if (std::holds_alternative<ruvo::ResizePercent>(options.resize) && plan.kind != ruvo::ResizePlan::Kind::Keep) {
            require(size.width <= ruvo::kMaxResizeSide && size.height <= ruvo::kMaxResizeSide);
            // Widened to 64 bits first, as 65536 x 65536 would wrap to 0 in 32 bits and pass.
            require(std::uint64_t{size.width} * size.height <= ruvo::kMaxPercentPixels);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The false turns off parse exceptions: malformed text yields a discarded value and is skipped
    // as uninteresting.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;
    try {
        const ruvo::ImageOptions options = ruvo::parse_image_options(value);
        // Validated options never carry a colour the pipeline would refuse later.
        ruvo::parse_color(options.background);
        if (const auto* mark = options.watermark ? std::get_if<ruvo::WatermarkText>(&*options.watermark) : nullptr)
            ruvo::parse_color(mark->color);
        // Inside the try, so a refusal by the planner must be InvalidOptions too. Other exception
        // types are not caught and end the run as a crash.
        check_plans(options);
    } catch (const ruvo::EngineError& error) {
        require(error.kind() == ruvo::EngineError::Kind::InvalidOptions);
    }
    return 0;
}
