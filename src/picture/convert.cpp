/*
 * Rewrites a picture's samples in another depth and channel count. convert_picture allocates the
 * target, then a switch on the source's sample type and a second one in convert_from on the
 * target's choose one instantiation of convert_samples. That loop settles differences in channels
 * pixel by pixel, while convert_sample and luma settle differences in depth sample by sample.
 */
#include "picture/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ruvo
{
namespace
{

// Sample values read as fractions of the full range and written back.
float to_unit(std::uint8_t v) noexcept
{
    return static_cast<float>(v) / 255.0F;
}
float to_unit(std::uint16_t v) noexcept
{
    return static_cast<float>(v) / 65535.0F;
}
float to_unit(float v) noexcept
{
    return v;
}

template <typename T> T from_unit(float v) noexcept;
template <> std::uint8_t from_unit<std::uint8_t>(float v) noexcept
{
    // Clamping comes first because the cast would wrap values outside the byte's range; lround
    // then takes 0.5, which scales to 127.5, to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
}
template <> std::uint16_t from_unit<std::uint16_t>(float v) noexcept
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 65535.0F));
}
// There is no clamp here, so the luma of float samples above 1 stays above 1.
template <> float from_unit<float>(float v) noexcept
{
    return v;
}

// Exact integer depth changes where both sides are integers.
template <typename To, typename From> To convert_sample(From v) noexcept
{
    if constexpr (std::is_same_v<To, From>) {
        return v;
    } else if constexpr (std::is_same_v<From, std::uint8_t> && std::is_same_v<To, std::uint16_t>) {
        // 257 is 65535 / 255, so 255 becomes exactly 65535 and 0x80 becomes 0x8080.
        return static_cast<std::uint16_t>(v * 257);
    } else if constexpr (std::is_same_v<From, std::uint16_t> && std::is_same_v<To, std::uint8_t>) {
        // Adding 128, half of 257 rounded down, rounds to the nearest step: 128 still gives 0, 129
        // gives 1, and 65535 gives 255. A sample widened by the branch above comes back unchanged.
        return static_cast<std::uint8_t>((static_cast<unsigned>(v) + 128) / 257);
    } else {
        return from_unit<To>(to_unit(v));
    }
}

template <typename To, typename From> To luma(From r, From g, From b) noexcept
{
    // The weights add up to 1, so a pixel with three equal colours keeps its value, up to
    // rounding. They are applied to the samples as stored, without undoing a tone curve.
    return from_unit<To>(0.2126F * to_unit(r) + 0.7152F * to_unit(g) + 0.0722F * to_unit(b));
}

template <typename T> T opaque() noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0F;
    else
        return std::numeric_limits<T>::max();
}

template <typename To, typename From>
void convert_samples(const Picture& from, int from_channels, Picture& to, int to_channels)
{
    const auto in = from.data<From>();
    auto out = to.data<To>();
    const std::size_t pixels = std::size_t{from.width} * from.height;
    const bool from_colour = from_channels >= 3;
    const bool to_colour = to_channels >= 3;
    // Layouts have 1 or 2 channels for grey and 3 or 4 for colour, so an even count means that the
    // last channel is alpha.
    const bool from_alpha = from_channels % 2 == 0;
    const bool to_alpha = to_channels % 2 == 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const From* p = in.data() + i * static_cast<std::size_t>(from_channels);
        To* q = out.data() + i * static_cast<std::size_t>(to_channels);
        if (to_colour) {
            for (int c = 0; c < 3; ++c)
                q[c] = convert_sample<To>(from_colour ? p[c] : p[0]);
        } else {
            q[0] = from_colour ? luma<To>(p[0], p[1], p[2]) : convert_sample<To>(p[0]);
        }
        if (to_alpha) q[to_channels - 1] = from_alpha ? convert_sample<To>(p[from_channels - 1]) : opaque<To>();
    }
}

template <typename From> void convert_from(const Picture& from, Picture& to)
{
    switch (layout_sample_type(to.layout)) {
    case SampleType::U8:
        convert_samples<std::uint8_t, From>(from, from.channels(), to, to.channels());
        break;
    case SampleType::U16:
        convert_samples<std::uint16_t, From>(from, from.channels(), to, to.channels());
        break;
    case SampleType::F32:
        convert_samples<float, From>(from, from.channels(), to, to.channels());
        break;
    }
}

} // namespace

Picture convert_picture(const Picture& picture, PixelLayout layout)
{
    if (picture.layout == layout) return picture;
    // convert_samples writes every channel of every pixel, so the target needs no starting values.
    Picture out = Picture::unfilled(picture.width, picture.height, layout);
    switch (layout_sample_type(picture.layout)) {
    case SampleType::U8:
        convert_from<std::uint8_t>(picture, out);
        break;
    case SampleType::U16:
        convert_from<std::uint16_t>(picture, out);
        break;
    case SampleType::F32:
        convert_from<float>(picture, out);
        break;
    }
    return out;
}

Picture into_layout(Picture picture, PixelLayout layout)
{
    if (picture.layout == layout) return picture;
    return convert_picture(picture, layout);
}

} // namespace ruvo
