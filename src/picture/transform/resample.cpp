#include "picture/transform/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "picture/transform/for_each_sample_type.h"
#include "picture/transform/resample_weights.h"
#include "picture/transform/split_rows.h"
#include "picture/transform/vector_build.h"

namespace ruvo
{
namespace
{

// 8-bit samples are summed as integers with fixed-point weights; 16-bit and float
// samples as doubles, which keep a flat area exactly flat whatever the number of taps.
template <typename T> using Accumulator = std::conditional_t<std::is_same_v<T, std::uint8_t>, std::int32_t, double>;

template <typename T> const auto* weights_of(const AxisWeights& table, std::uint32_t i)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return table.fixed.data() + std::size_t{i} * table.stride;
    else
        return table.weights.data() + std::size_t{i} * table.stride;
}

template <typename T> T store(Accumulator<T> sum)
{
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        const std::int32_t value = (sum + (1 << (kWeightBits - 1))) >> kWeightBits;
        return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return static_cast<std::uint16_t>(std::clamp(std::floor(sum + 0.5), 0.0, 65535.0));
    } else {
        return static_cast<float>(sum);
    }
}

struct Rows {
    std::uint32_t begin;
    std::uint32_t end;
};

// Rows resampled together by the pass along the rows.
constexpr std::uint32_t kBand = 16;

// Along each row. A band of rows is first turned on its side, so that each source column
// of the band lies in one contiguous run of kBand × Channels samples; every output column
// is then a weighted sum of whole runs, the same contiguous loop as the column pass, which
// vectorises where a loop over one pixel's few channels would not.
template <typename T, int Channels>
RUVO_VECTOR_BUILDS void horizontal_pass(const T* from, std::uint32_t from_width, T* to, std::uint32_t to_width,
                                        const AxisWeights& table, Rows rows)
{
    constexpr std::size_t run = std::size_t{kBand} * Channels;
    std::vector<T> band(std::size_t{from_width} * run);
    for (std::uint32_t y0 = rows.begin; y0 < rows.end; y0 += kBand) {
        const std::uint32_t band_rows = std::min(kBand, rows.end - y0);
        for (std::uint32_t r = 0; r < band_rows; ++r) {
            const T* row = from + (std::size_t{y0} + r) * from_width * Channels;
            for (std::uint32_t x = 0; x < from_width; ++x)
                for (int c = 0; c < Channels; ++c)
                    band[std::size_t{x} * run + r * Channels + c] = row[std::size_t{x} * Channels + c];
        }
        for (std::uint32_t x = 0; x < to_width; ++x) {
            const auto* w = weights_of<T>(table, x);
            Accumulator<T> sum[run] = {};
            const T* source = band.data() + std::size_t{table.first[x]} * run;
            for (std::uint32_t k = 0; k < table.count[x]; ++k) {
                const Accumulator<T> weight = w[k];
                for (std::size_t i = 0; i < run; ++i)
                    sum[i] += static_cast<Accumulator<T>>(source[k * run + i]) * weight;
            }
            for (std::uint32_t r = 0; r < band_rows; ++r)
                for (int c = 0; c < Channels; ++c)
                    to[(std::size_t{y0} + r) * to_width * Channels + std::size_t{x} * Channels + c] =
                        store<T>(sum[r * Channels + c]);
        }
    }
}

// Along each column: output row y is a weighted sum of whole source rows, so the inner
// loop runs over one contiguous row and vectorises.
template <typename T>
RUVO_VECTOR_BUILDS void vertical_pass(const T* from, std::size_t row_samples, T* to, const AxisWeights& table,
                                      Rows rows)
{
    std::vector<Accumulator<T>> sum(row_samples);
    for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
        std::fill(sum.begin(), sum.end(), Accumulator<T>{});
        const auto* w = weights_of<T>(table, y);
        for (std::uint32_t k = 0; k < table.count[y]; ++k) {
            const T* source = from + (std::size_t{table.first[y]} + k) * row_samples;
            const Accumulator<T> weight = w[k];
            Accumulator<T>* acc = sum.data();
            for (std::size_t i = 0; i < row_samples; ++i)
                acc[i] += static_cast<Accumulator<T>>(source[i]) * weight;
        }
        T* out = to + std::size_t{y} * row_samples;
        for (std::size_t i = 0; i < row_samples; ++i)
            out[i] = store<T>(sum[i]);
    }
}

template <typename T>
void horizontal(const T* from, std::uint32_t from_width, std::uint32_t height, int channels, T* to,
                std::uint32_t to_width, ResampleFilter filter)
{
    const AxisWeights table = axis_weights(from_width, to_width, filter);
    const std::uint64_t work = std::uint64_t{height} * to_width * table.stride * static_cast<unsigned>(channels);
    split_rows(height, work, [&](std::uint32_t begin, std::uint32_t end) {
        const Rows rows{begin, end};
        switch (channels) {
        case 1:
            return horizontal_pass<T, 1>(from, from_width, to, to_width, table, rows);
        case 2:
            return horizontal_pass<T, 2>(from, from_width, to, to_width, table, rows);
        case 3:
            return horizontal_pass<T, 3>(from, from_width, to, to_width, table, rows);
        default:
            return horizontal_pass<T, 4>(from, from_width, to, to_width, table, rows);
        }
    });
}

template <typename T>
void vertical(const T* from, std::uint32_t from_height, std::size_t row_samples, T* to, std::uint32_t to_height,
              ResampleFilter filter)
{
    const AxisWeights table = axis_weights(from_height, to_height, filter);
    const std::uint64_t work = std::uint64_t{to_height} * row_samples * table.stride;
    split_rows(to_height, work, [&](std::uint32_t begin, std::uint32_t end) {
        vertical_pass<T>(from, row_samples, to, table, Rows{begin, end});
    });
}

// Nearest needs no weights: each output pixel is a copy of one source pixel.
template <typename T> void pick_nearest(const Picture& picture, Picture& out)
{
    const std::size_t channels = static_cast<std::size_t>(picture.channels());
    std::vector<std::size_t> column(out.width);
    for (std::uint32_t x = 0; x < out.width; ++x)
        column[x] = std::size_t{nearest_source(x, picture.width, out.width)} * channels;
    split_rows(out.height, std::uint64_t{out.height} * out.row_samples(), [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const T* row = picture.row<T>(nearest_source(y, picture.height, out.height)).data();
            T* to = out.row<T>(y).data();
            for (std::uint32_t x = 0; x < out.width; ++x)
                std::copy_n(row + column[x], channels, to + std::size_t{x} * channels);
        }
    });
}

// Multiply-adds of a pass along rows (resizing `from` to `to` across) over `rows` rows.
std::uint64_t pass_cost(std::uint32_t from, std::uint32_t to, std::uint32_t rows, ResampleFilter filter)
{
    if (from == to) return 0;
    const double radius = filter == ResampleFilter::Lanczos3 ? 3.0 : filter == ResampleFilter::CatmullRom ? 2.0 : 1.0;
    const double taps = 2.0 * radius * std::max(1.0, static_cast<double>(from) / to);
    return static_cast<std::uint64_t>(taps * to * rows);
}

template <typename T> void resample_separable(const Picture& picture, Picture& out, ResampleFilter filter)
{
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const int channels = picture.channels();
    const std::span<const T> from = picture.data<T>();
    T* to = out.data<T>().data();
    if (h == out.height) return horizontal<T>(from.data(), w, h, channels, to, out.width, filter);
    if (w == out.width) return vertical<T>(from.data(), h, picture.row_samples(), to, out.height, filter);

    // Both axes change: the order whose two passes do less work in all goes first.
    const std::uint64_t across_first = pass_cost(w, out.width, h, filter) + pass_cost(h, out.height, out.width, filter);
    const std::uint64_t down_first = pass_cost(h, out.height, w, filter) + pass_cost(w, out.width, out.height, filter);
    const std::size_t channel_count = static_cast<std::size_t>(channels);
    if (across_first <= down_first) {
        std::vector<T> middle(std::size_t{out.width} * h * channel_count);
        horizontal<T>(from.data(), w, h, channels, middle.data(), out.width, filter);
        vertical<T>(middle.data(), h, out.row_samples(), to, out.height, filter);
    } else {
        std::vector<T> middle(std::size_t{w} * out.height * channel_count);
        vertical<T>(from.data(), h, picture.row_samples(), middle.data(), out.height, filter);
        horizontal<T>(middle.data(), w, out.height, channels, to, out.width, filter);
    }
}

} // namespace

Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, ResampleFilter filter)
{
    Picture out = Picture::unfilled(width, height, picture.layout);
    with_sample_type(picture.layout, [&]<typename T>() {
        if (width == picture.width && height == picture.height) {
            // Every filter is the identity at scale 1 (its taps fall on whole pixels).
            const std::span<const T> from = picture.data<T>();
            std::copy(from.begin(), from.end(), out.data<T>().begin());
        } else if (filter == ResampleFilter::Nearest) {
            pick_nearest<T>(picture, out);
        } else {
            resample_separable<T>(picture, out, filter);
        }
    });
    return out;
}

} // namespace ruvo
