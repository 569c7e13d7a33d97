/*
 * Estimates one picture's peak memory from declared sizes alone, without opening a file. A single
 * PeakReckoning goes through decoding, depth reduction, steps and encoding, so the calls must keep
 * that order.
 */
#include "app/job_engines/picture_peak.h"

#include <limits>
#include <variant>

#include "engines/image/image_formats.h"
#include "engines/image/image_step_needs.h"
#include "engines/image/peak_reckoning.h"

namespace ruvo
{

std::uint64_t picture_work_peak_bytes(const DeclaredSize& size, const ImageOptions& options,
                                      const std::optional<DeclaredSize>& logo)
{
    // Beyond the decoders' cap nothing is decoded; beyond this no product below overflows.
    constexpr std::uint64_t kSideLimit = std::uint64_t{1} << 24;
    const auto beyond_limit = [](const DeclaredSize& declared) {
        return declared.width > kSideLimit || declared.height > kSideLimit;
    };
    // Two sides of 2^24 make 2^48 pixels, which leaves room in 64 bits for 65,535 bytes per pixel.
    if (beyond_limit(size)) return std::numeric_limits<std::uint64_t>::max();
    const bool draws_logo = options.watermark && std::holds_alternative<WatermarkImage>(*options.watermark);
    if (draws_logo && logo && beyond_limit(*logo)) return std::numeric_limits<std::uint64_t>::max();

    const ImageFormatRow& format = image_format_row(options.format);
    PeakReckoning reckoning(size.width, size.height, size.sample_bytes);
    reckoning.beside(reckoning.pixels() * size.decoder_bytes_per_pixel);
    // Follows the decoder's share, because the decoder works beside the deep picture, not beside
    // its 8-bit copy.
    if (size.sample_bytes > 1 && !format.keeps_deep_samples) reckoning.becomes_eight_bit(size.width, size.height);
    std::optional<LogoSize> logo_size;
    if (logo) logo_size = LogoSize{logo->width, logo->height, logo->sample_bytes};
    reckon_image_steps(reckoning, options, logo_size);
    // With 2-byte samples the encoder's share doubles if the format keeps them; otherwise it is
    // counted once.
    const std::uint64_t written_sample_bytes = format.keeps_deep_samples ? size.sample_bytes : 1;
    reckoning.beside(reckoning.pixels() * format.encoder_bytes_per_pixel * written_sample_bytes);
    return reckoning.peak();
}

} // namespace ruvo
