// Our resampler on a 12-megapixel picture (4000 × 3000, what a phone camera writes)
// shrunk to 1200 × 900 with Lanczos3, in the three depths the image tool meets. Compare
// with `vips thumbnail` and ImageMagick's `convert -resize` on the same size (see the
// report in bench/README.md); those include decoding the JPEG, which these do not.
// Run: build/release/resample_bench

#include <benchmark/benchmark.h>

#include <cstdint>

#include "picture/transform/resample.h"

using namespace ruvo;

namespace
{

// A busy picture, so no pass can take a shortcut over flat areas.
Picture photo(PixelLayout layout)
{
    Picture picture = Picture::blank(4000, 3000, layout);
    std::visit(
        [](auto& samples) {
            std::uint32_t state = 12345;
            for (auto& sample : samples) {
                state = state * 1103515245 + 12345;
                sample = static_cast<std::decay_t<decltype(sample)>>(state >> 24);
            }
        },
        picture.samples);
    return picture;
}

void shrink(benchmark::State& state, PixelLayout layout, ResampleFilter filter)
{
    const Picture picture = photo(layout);
    for (auto _ : state) {
        Picture out = resample(picture, 1200, 900, filter);
        benchmark::DoNotOptimize(out.samples);
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}

} // namespace

BENCHMARK_CAPTURE(shrink, rgb8_lanczos3, PixelLayout::Rgb8, ResampleFilter::Lanczos3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(shrink, rgba8_lanczos3, PixelLayout::Rgba8, ResampleFilter::Lanczos3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(shrink, rgb16_lanczos3, PixelLayout::Rgb16, ResampleFilter::Lanczos3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(shrink, rgb8_triangle, PixelLayout::Rgb8, ResampleFilter::Triangle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
