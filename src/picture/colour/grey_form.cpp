/*
 * Picks one template by sample type, which looks for colour first, then for transparency, and only
 * then allocates and fills the smaller picture. The source is left unchanged, and an empty result
 * tells the caller to keep using it.
 */
#include "picture/colour/grey_form.h"

#include <cstdint>
#include <limits>

namespace ruvo
{
namespace
{

template <typename T> bool all_grey(std::span<const T> samples, int channels)
{
    // With one or two channels, at + 2 would land in a later pixel or past the end.
    if (channels < 3) return true;
    for (std::size_t at = 0; at < samples.size(); at += channels) {
        if (samples[at] != samples[at + 1] || samples[at] != samples[at + 2]) return false;
    }
    return true;
}

template <typename T> bool all_opaque(std::span<const T> samples, int channels)
{
    if (channels != 2 && channels != 4) return true;
    // Alpha is a pixel's last sample: indexes 1, 3, 5 with two channels, 3, 7, 11 with four.
    for (std::size_t at = channels - 1; at < samples.size(); at += channels) {
        if (samples[at] != std::numeric_limits<T>::max()) return false;
    }
    return true;
}

template <typename T> std::optional<Picture> grey_form_of(const Picture& picture)
{
    const auto samples = picture.data<T>();
    const int channels = picture.channels();
    if (!all_grey(samples, channels)) return std::nullopt;
    const bool alpha = picture.has_alpha() && !all_opaque(samples, channels);
    const bool sixteen = sizeof(T) == 2;
    const PixelLayout layout = alpha ? (sixteen ? PixelLayout::GreyAlpha16 : PixelLayout::GreyAlpha8)
                                     : (sixteen ? PixelLayout::Grey16 : PixelLayout::Grey8);
    // Grey8 maps to itself and stops here, while an opaque GreyAlpha8 maps to Grey8 and goes on.
    if (layout == picture.layout) return std::nullopt;
    Picture grey = Picture::blank(picture.width, picture.height, layout);
    const auto out = grey.data<T>();
    const int alpha_at = channels - 1;
    // Widened before multiplying: 70000 by 70000 is 4,900,000,000 pixels, more than 32 bits hold.
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const T* from = samples.data() + pixel * channels;
        if (alpha) {
            out[pixel * 2] = from[0];
            out[pixel * 2 + 1] = from[alpha_at];
        } else {
            out[pixel] = from[0];
        }
    }
    return grey;
}

} // namespace

std::optional<Picture> grey_form(const Picture& picture)
{
    switch (layout_sample_type(picture.layout)) {
    case SampleType::U8:
        return grey_form_of<std::uint8_t>(picture);
    case SampleType::U16:
        return grey_form_of<std::uint16_t>(picture);
    case SampleType::F32:
        break;
    }
    return std::nullopt;
}

} // namespace ruvo
