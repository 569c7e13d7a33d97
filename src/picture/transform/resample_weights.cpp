/*
 * Works out which source positions an output position reads along one axis, and with what weights.
 * axis_weights takes a radius and a weight function from filter_shape, finds the source pixels
 * under the filter, weighs them by distance, and stores the normalised result both as doubles and
 * as fixed-point integers. nearest_source works without a table, in integers alone.
 */
#include "picture/transform/resample_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ruvo
{
namespace
{

double sinc(double x)
{
    // The quotient would be 0 / 0 here; 1 is its limit.
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

struct FilterShape {
    double radius;
    double (*weight)(double);
};

FilterShape filter_shape(ResampleFilter filter)
{
    switch (filter) {
    case ResampleFilter::Triangle:
        return {1.0, [](double x) { return std::max(0.0, 1.0 - std::abs(x)); }};
    case ResampleFilter::CatmullRom:
        // The cubic of Mitchell and Netravali with B = 0, C = 0.5.
        return {2.0, [](double x) {
                    x = std::abs(x);
                    // The two pieces meet at x = 1, where both give 0, and the outer one returns
                    // to 0 at x = 2, so the curve has no jump.
                    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
                    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
                    return 0.0;
                }};
    case ResampleFilter::Lanczos3:
    case ResampleFilter::Nearest:
        break;
    }
    return {3.0, [](double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }};
}

} // namespace

// For 10 positions resampled to 4, output 1 gives 3 × 10 / 8 = 3. While i is below out the
// quotient is already below in, so the cap matters only for a larger i.
std::uint32_t nearest_source(std::uint32_t i, std::uint32_t in, std::uint32_t out) noexcept
{
    // Exact in integers: floor((i + 0.5) × in / out).
    const std::uint64_t position = (2 * std::uint64_t{i} + 1) * in / (2 * std::uint64_t{out});
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, in - 1));
}

AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, ResampleFilter filter)
{
    return axis_weights(in, out, filter, 0, out);
}

AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, ResampleFilter filter, std::uint32_t begin,
                         std::uint32_t end)
{
    const FilterShape shape = filter_shape(filter);
    const double scale = static_cast<double>(in) / out;
    // When enlarging, the filter keeps its own radius in source pixels.
    const double widen = std::max(scale, 1.0);
    const double support = shape.radius * widen;

    AxisWeights table;
    // Room for the widest run. Triangle from 10 to 4 has scale and support 2.5, so the stride is 3
    // × 2 + 1 = 7. Output 0 then has its centre at 1.25, low -1 and high 4, and reads positions 0
    // to 3 with raw weights 0.7, 0.9, 0.5 and 0.1.
    table.stride = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;
    const std::uint32_t outputs = end - begin;
    table.first.resize(outputs);
    table.count.resize(outputs);
    table.weights.assign(std::size_t{outputs} * table.stride, 0.0);
    table.fixed.assign(std::size_t{outputs} * table.stride, 0);

    for (std::uint32_t i = begin; i < end; ++i) {
        const std::uint32_t entry = i - begin;
        const double centre = (i + 0.5) * scale;
        const auto low = static_cast<std::int64_t>(std::floor(centre - support + 0.5));
        const auto high = static_cast<std::int64_t>(std::floor(centre + support + 0.5));
        const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(low, 0, in - 1));
        // The lower bound first + 1 leaves at least one position to read.
        const auto stop = static_cast<std::uint32_t>(std::clamp<std::int64_t>(high, first + 1, in));
        const std::uint32_t count = std::min(stop - first, table.stride);
        double* w = table.weights.data() + std::size_t{entry} * table.stride;
        double sum = 0.0;
        for (std::uint32_t k = 0; k < count; ++k) {
            w[k] = shape.weight((first + k + 0.5 - centre) / widen);
            sum += w[k];
        }
        if (sum == 0.0) {
            // Cannot happen for these filters (the source under the centre always counts),
            // but a zero sum must not become a division by zero.
            std::fill_n(w, count, 0.0);
            w[std::min(nearest_source(i, in, out) - first, count - 1)] = 1.0;
            sum = 1.0;
        }
        std::int32_t* fixed = table.fixed.data() + std::size_t{entry} * table.stride;
        // Rounding can miss the total: three weights of 1/3 become 5461 each, 16383 in all, and
        // the missing 1 is added to the tap noted in largest.
        std::int32_t fixed_sum = 0;
        std::uint32_t largest = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            w[k] /= sum;
            fixed[k] = static_cast<std::int32_t>(std::lround(w[k] * (1 << kWeightBits)));
            fixed_sum += fixed[k];
            if (w[k] > w[largest]) largest = k;
        }
        // The rounding error goes to the heaviest tap, so a flat area stays exactly flat.
        fixed[largest] += (1 << kWeightBits) - fixed_sum;
        table.first[entry] = first;
        table.count[entry] = count;
    }
    return table;
}

} // namespace ruvo
