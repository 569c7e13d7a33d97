/*
 * Blurs an 8-bit picture by applying a one-dimensional Gaussian kernel twice, which costs about 2n
 * multiply-adds per sample where an n × n square would cost n². gaussian_blur checks its input and
 * builds the kernel, blur_rows fills a float buffer laid out like the picture, and blur_columns
 * turns that buffer into the 8-bit result. Both passes go through split_rows, and a range writes
 * only its own output rows, so the threads need no lock.
 */
#include "picture/transform/gaussian.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/error.h"
#include "picture/transform/split_rows.h"

namespace ruvo
{

// Sigma 1 gives 2 × (0.2 / 0.3 + 1) + 1 = 4.33, cut to 4 and made 5 by the | 1. An odd length has
// a middle tap, so the blur does not shift the picture.
int gaussian_kernel_length(float sigma)
{
    const float length = std::max(2.0F * ((sigma - 0.8F) / 0.3F + 1.0F) + 1.0F, 3.0F);
    // A sigma so large that the length does not fit an int is far past any picture.
    if (!(length < 1e9F)) return 1'000'000'001;
    return static_cast<int>(length) | 1;
}

std::vector<float> gaussian_kernel(float sigma)
{
    const int length = gaussian_kernel_length(sigma);
    std::vector<float> kernel(static_cast<std::size_t>(length));
    float sum = 0.0F;
    for (int i = 0; i < length; ++i) {
        // Distance from the middle tap in standard deviations: for length 5, i - 2 runs from -2 to
        // 2. Sigma must not be zero here; gaussian_blur checks that before it calls.
        const float d = static_cast<float>(i - length / 2) / sigma;
        kernel[static_cast<std::size_t>(i)] = std::exp(-(d * d) / 2.0F);
        sum += kernel[static_cast<std::size_t>(i)];
    }
    for (float& weight : kernel)
        weight /= sum;
    return kernel;
}

namespace
{

// Blurs each row of `from` (8-bit, interleaved) into `to`, one channel at a time; the end
// pixels stand in for everything beyond the row's ends.
void blur_rows(const Picture& picture, const std::vector<float>& kernel, std::vector<float>& to)
{
    const auto channels = static_cast<std::size_t>(picture.channels());
    const auto half = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    const auto last = static_cast<std::ptrdiff_t>(picture.width) - 1;
    const std::uint64_t work = std::uint64_t{picture.height} * picture.row_samples() * kernel.size();
    split_rows(picture.height, work, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const std::uint8_t* row = picture.row<std::uint8_t>(y).data();
            float* out = to.data() + std::size_t{y} * picture.row_samples();
            for (std::ptrdiff_t x = 0; x <= last; ++x) {
                for (std::size_t c = 0; c < channels; ++c) {
                    float sum = 0.0F;
                    for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(kernel.size()); ++k) {
                        // Signed arithmetic lets the position go below 0 before the clamp. With 5
                        // taps at x = 0, k = 0 to 4 asks for -2 to 2 and reads 0, 0, 0, 1, 2.
                        const auto at = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(x + k - half, 0, last));
                        sum += static_cast<float>(row[at * channels + c]) * kernel[static_cast<std::size_t>(k)];
                    }
                    // Left unrounded, so that a sample is rounded only once, after the column
                    // pass.
                    out[static_cast<std::size_t>(x) * channels + c] = sum;
                }
            }
        }
    });
}

// Blurs down the columns of `from`, a whole row at a time so the inner loop runs along
// contiguous memory; the top and bottom rows stand in for everything beyond them.
void blur_columns(const std::vector<float>& from, const std::vector<float>& kernel, Picture& out)
{
    const std::size_t row_samples = out.row_samples();
    const auto half = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    const auto last = static_cast<std::ptrdiff_t>(out.height) - 1;
    const std::uint64_t work = std::uint64_t{out.height} * row_samples * kernel.size();
    split_rows(out.height, work, [&](std::uint32_t begin, std::uint32_t end) {
        // Made inside the body, so that ranges running at the same time do not share it.
        std::vector<float> sum(row_samples);
        for (std::uint32_t y = begin; y < end; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0F);
            for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(kernel.size()); ++k) {
                const auto at = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(y + k - half, 0, last));
                const float* source = from.data() + at * row_samples;
                const float weight = kernel[static_cast<std::size_t>(k)];
                for (std::size_t i = 0; i < row_samples; ++i)
                    sum[i] += source[i] * weight;
            }
            std::uint8_t* to = out.row<std::uint8_t>(y).data();
            for (std::size_t i = 0; i < row_samples; ++i)
                to[i] = static_cast<std::uint8_t>(std::clamp(std::round(sum[i]), 0.0F, 255.0F));
        }
    });
}

} // namespace

Picture gaussian_blur(const Picture& picture, float sigma)
{
    if (layout_sample_type(picture.layout) != SampleType::U8)
        throw EngineError::message("the Gaussian blur takes 8-bit pictures only");
    // Written as a negation so that NaN is refused too.
    if (!(sigma > 0.0F) || !std::isfinite(sigma))
        throw EngineError::message("the Gaussian blur needs a positive standard deviation");
    const std::vector<float> kernel = gaussian_kernel(sigma);
    // The whole row pass is kept, because an output row reads blurred rows above and below it that
    // another range may have made.
    std::vector<float> across(picture.row_samples() * picture.height);
    blur_rows(picture, kernel, across);
    Picture out = Picture::blank(picture.width, picture.height, picture.layout);
    blur_columns(across, kernel, out);
    return out;
}

} // namespace ruvo
