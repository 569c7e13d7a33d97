// The face detector's side of face blurring: its prior boxes and the decoding of its
// outputs into kept boxes. All arithmetic is in 32-bit floats, in the detector's order, so
// a score that sits exactly on a threshold lands on the same side every time.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "engines/image/face_blur.h"

namespace ruvo
{

namespace
{

constexpr float kInputWidth = 320.0F;
constexpr float kInputHeight = 240.0F;
constexpr float kScoreThreshold = 0.6F;
constexpr float kCentreVariance = 0.1F;
constexpr float kSizeVariance = 0.2F;
constexpr float kOverlapThreshold = 0.3F;
// Keeps the division in overlap from being 0 / 0 when both boxes are empty; the result is then 0,
// so neither counts as a duplicate.
constexpr float kUnionFloor = 0.000001F;

// One detector grid: the cell size and the sides of the square boxes centred in each cell, all in
// input pixels.
struct Stride {
    int step;
    std::vector<float> min_sizes;
};

// The grids give 40 × 30 × 3 + 20 × 15 × 2 + 10 × 8 × 2 + 5 × 4 × 3 = 4420 priors. Their order is
// a contract with the model, since scores and offsets are matched to priors by index.
const Stride kStrides[] = {
    {8, {10, 16, 24}},
    {16, {32, 48}},
    {32, {64, 96}},
    {64, {128, 192, 256}},
};

float clamp01(float value)
{
    return std::clamp(value, 0.0F, 1.0F);
}

// The score as an integer that orders like the IEEE 754 total order: negative floats have
// their magnitude bits flipped so that more negative sorts lower, and NaNs land at the ends.
std::int32_t total_order_key(float score)
{
    const auto bits = std::bit_cast<std::int32_t>(score);
    // The shift spreads the sign bit into a mask: 0 for a positive float, 0x7FFFFFFF for a
    // negative one. So −1.0, bits 0xBF800000, becomes 0xC07FFFFF, while 1.0 keeps its bits.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

float area(const FaceBox& box)
{
    return std::max(0.0F, box.right - box.left) * std::max(0.0F, box.bottom - box.top);
}

float overlap(const FaceBox& a, const FaceBox& b)
{
    // Boxes that lie apart give a negative difference, cut to 0 so that two negatives cannot
    // multiply into a false intersection.
    const float width = std::max(0.0F, std::min(a.right, b.right) - std::max(a.left, b.left));
    const float height = std::max(0.0F, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    const float intersection = width * height;
    // Two squares of side 0.2 shifted sideways by 0.1 share 0.02 of a union of 0.06, giving 0.33,
    // enough to drop the weaker one.
    return intersection / std::max(area(a) + area(b) - intersection, kUnionFloor);
}

std::vector<FaceBox> candidates(const std::vector<FacePrior>& priors, const std::vector<float>& scores,
                                const std::vector<float>& offsets)
{
    std::vector<FaceBox> found;
    for (std::size_t i = 0; i < priors.size(); ++i) {
        // The softmax of the pair's second score, written with one exponential: scores 0 and 1
        // give 1 / (e^−1 + 1) = 0.73, which is kept, and equal scores give 0.5, which is dropped.
        const float score = 1.0F / (std::exp(scores[2 * i] - scores[2 * i + 1]) + 1.0F);
        if (kScoreThreshold > score) continue;
        const auto [pcx, pcy, pw, ph] = priors[i];
        const float* b = &offsets[4 * i];
        // Offsets are relative to the prior's size: for a prior 0.1 wide, an x offset of 1 moves
        // the centre by 0.01, and a width offset of 1 multiplies the width by e^0.2, about 1.22.
        const float cx = pcx + b[0] * kCentreVariance * pw;
        const float cy = pcy + b[1] * kCentreVariance * ph;
        const float w = pw * std::exp(b[2] * kSizeVariance);
        const float h = ph * std::exp(b[3] * kSizeVariance);
        found.push_back({score, cx - w / 2.0F, cy - h / 2.0F, cx + w / 2.0F, cy + h / 2.0F});
    }
    return found;
}

} // namespace

std::vector<FacePrior> face_priors()
{
    std::vector<FacePrior> priors;
    priors.reserve(4420);
    for (const Stride& stride : kStrides) {
        const auto step = static_cast<float>(stride.step);
        const float columns_per_input = kInputWidth / step;
        const float rows_per_input = kInputHeight / step;
        // A partial cell at the edge still gets priors: at step 32 the height holds 7.5 cells, so
        // there are 8 rows, and the last centre falls at 7.5 / 7.5 = 1.
        const int columns = static_cast<int>(std::ceil(columns_per_input));
        const int rows = static_cast<int>(std::ceil(rows_per_input));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const float cx = clamp01((static_cast<float>(x) + 0.5F) / columns_per_input);
                const float cy = clamp01((static_cast<float>(y) + 0.5F) / rows_per_input);
                for (const float size : stride.min_sizes)
                    priors.push_back({cx, cy, clamp01(size / kInputWidth), clamp01(size / kInputHeight)});
            }
        }
    }
    return priors;
}

std::vector<FaceBox> decode_faces(const std::vector<FacePrior>& priors, const std::vector<float>& scores,
                                  const std::vector<float>& offsets)
{
    // The indexing in candidates has no bounds checks of its own and relies on these counts.
    if (scores.size() != 2 * priors.size() || offsets.size() != 4 * priors.size())
        throw EngineError::message(std::string(kFaceBlurFailed) + "unexpected model output");

    std::vector<FaceBox> sorted = candidates(priors, scores, offsets);
    // Integer keys give a consistent order even for NaN scores, which a plain float comparison
    // would not; stability leaves equal scores in prior order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const FaceBox& a, const FaceBox& b) {
        return total_order_key(a.score) > total_order_key(b.score);
    });

    std::vector<FaceBox> kept;
    for (const FaceBox& candidate : sorted) {
        // Compared with kept boxes alone, so a box that overlaps a dropped one can still survive.
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const FaceBox& better) {
            return overlap(candidate, better) >= kOverlapThreshold;
        });
        if (!duplicate) kept.push_back(candidate);
    }
    return kept;
}

} // namespace ruvo
