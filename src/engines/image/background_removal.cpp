#include "engines/image/background_removal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "picture/convert.h"
#include "picture/transform/resample.h"

namespace ruvo
{
namespace
{

constexpr std::uint32_t kSide = 320;
constexpr std::size_t kMaskValues = std::size_t{kSide} * kSide;
// The ImageNet statistics the network was trained with, red, green, blue.
constexpr std::array<float, 3> kMeans{0.485F, 0.456F, 0.406F};
constexpr std::array<float, 3> kDeviations{0.229F, 0.224F, 0.225F};
// Keeps a flat prediction from dividing by zero when it is stretched.
constexpr float kRangeFloor = 0.000001F;

// The network's planar input from the picture squeezed to 320 × 320. Values are first
// divided by the brightest sample, so a dim photograph looks to the network like a
// well-exposed one.
std::vector<float> network_input(const Picture& picture)
{
    const Picture small = resample(convert_picture(picture, PixelLayout::Rgb8), kSide, kSide, ResampleFilter::Triangle);
    const auto samples = small.data<std::uint8_t>();
    const std::uint8_t brightest = *std::max_element(samples.begin(), samples.end());
    const float divisor = brightest >= 2 ? static_cast<float>(brightest) : 1.0F;

    std::vector<float> input(3 * kMaskValues);
    for (std::size_t c = 0; c < 3; ++c) {
        float* plane = input.data() + c * kMaskValues;
        for (std::size_t i = 0; i < kMaskValues; ++i) {
            float value = static_cast<float>(samples[i * 3 + c]) / divisor;
            value = value - kMeans[c];
            plane[i] = value / kDeviations[c];
        }
    }
    return input;
}

// The prediction stretched so its smallest value becomes 0 and its largest 255, as an
// 8-bit grey picture of 320 × 320.
Picture stretched_mask(const std::vector<float>& prediction)
{
    const auto [lowest, highest] = std::minmax_element(prediction.begin(), prediction.end());
    const float lo = *lowest;
    const float range = *highest - lo;
    const float divisor = range > kRangeFloor ? range : kRangeFloor;

    Picture mask = Picture::blank(kSide, kSide, PixelLayout::Grey8);
    auto levels = mask.data<std::uint8_t>();
    for (std::size_t i = 0; i < kMaskValues; ++i) {
        const float scaled = 255.0F * ((prediction[i] - lo) / divisor);
        // Written so that a NaN from a misbehaving network lands on 0.
        if (!(scaled > 0.0F))
            levels[i] = 0;
        else if (scaled >= 255.0F)
            levels[i] = 255;
        else
            levels[i] = static_cast<std::uint8_t>(std::lround(scaled));
    }
    return mask;
}

Picture predicted_mask(OnnxModel& model, const Picture& picture)
{
    const std::vector<FloatTensor> outputs = model.run(network_input(picture));
    if (outputs.empty() || outputs[0].values.size() != kMaskValues)
        throw EngineError::message(std::string(kBackgroundRemovalFailed) + "unexpected model output");
    return stretched_mask(outputs[0].values);
}

} // namespace

Picture remove_background(OnnxModel& model, Picture picture)
{
    Picture mask = predicted_mask(model, picture);
    if (picture.width != kSide || picture.height != kSide)
        mask = resample(mask, picture.width, picture.height, ResampleFilter::Triangle);

    Picture result = into_layout(std::move(picture), PixelLayout::Rgba8);
    auto pixels = result.data<std::uint8_t>();
    const auto levels = mask.data<std::uint8_t>();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::uint8_t& alpha = pixels[i * 4 + 3];
        alpha = static_cast<std::uint8_t>(unsigned{alpha} * levels[i] / 255U);
    }
    return result;
}

} // namespace ruvo
