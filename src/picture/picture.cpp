/*
 * Answers what a pixel layout holds and creates pictures whose sample vector fits their layout.
 * Picture::blank and Picture::unfilled both go through made, which checks the size before it
 * allocates, so they differ only in whether the samples are zeroed.
 */
#include "picture/picture.h"

#include <string>

#include "core/error.h"

namespace ruvo
{

int layout_channels(PixelLayout layout) noexcept
{
    switch (layout) {
    case PixelLayout::Grey8:
    case PixelLayout::Grey16:
        return 1;
    case PixelLayout::GreyAlpha8:
    case PixelLayout::GreyAlpha16:
        return 2;
    case PixelLayout::Rgb8:
    case PixelLayout::Rgb16:
    case PixelLayout::RgbF32:
        return 3;
    case PixelLayout::Rgba8:
    case PixelLayout::Rgba16:
    case PixelLayout::RgbaF32:
        return 4;
    }
    // Reached only by a value outside the enumeration.
    return 4;
}

bool layout_has_alpha(PixelLayout layout) noexcept
{
    // Holds because the layouts with alpha have 2 or 4 channels and those without have 1 or 3.
    return layout_channels(layout) % 2 == 0;
}

SampleType layout_sample_type(PixelLayout layout) noexcept
{
    switch (layout) {
    case PixelLayout::Grey16:
    case PixelLayout::GreyAlpha16:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgba16:
        return SampleType::U16;
    case PixelLayout::RgbF32:
    case PixelLayout::RgbaF32:
        return SampleType::F32;
    // A new layout with wider samples must be listed above, or it gets 8-bit storage.
    default:
        return SampleType::U8;
    }
}

void check_picture_size(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0) throw EngineError::unsupported("the picture has no pixels");
    // The sides are checked first so that the product cannot overflow 64 bits. 20,000 × 10,000 is
    // exactly the cap and passes; 20,000 × 10,001 does not.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels)
        throw EngineError::unsupported("the picture is too large (" + std::to_string(width) + " × " +
                                       std::to_string(height) + " pixels; at most 200 megapixels)");
}

Orientation orientation_from_exif(unsigned value) noexcept
{
    if (value < 1 || value > 8) return Orientation::Normal;
    return static_cast<Orientation>(value);
}

namespace
{

Picture made(std::uint32_t width, std::uint32_t height, PixelLayout layout, bool zeroed)
{
    check_picture_size(width, height);
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.layout = layout;
    // row_samples reads width and layout, so both must be set by now; 100 × 50 in Rgb8 gives 300 ×
    // 50 = 15,000.
    const std::size_t count = picture.row_samples() * height;
    // Without a value, SampleAllocator leaves the elements unset; with T{} each is written as 0.
    const auto samples = [&]<typename T>() { return zeroed ? Samples<T>(count, T{}) : Samples<T>(count); };
    switch (layout_sample_type(layout)) {
    case SampleType::U8:
        picture.samples = samples.operator()<std::uint8_t>();
        break;
    case SampleType::U16:
        picture.samples = samples.operator()<std::uint16_t>();
        break;
    case SampleType::F32:
        picture.samples = samples.operator()<float>();
        break;
    }
    return picture;
}

} // namespace

Picture Picture::blank(std::uint32_t width, std::uint32_t height, PixelLayout layout)
{
    return made(width, height, layout, true);
}

Picture Picture::unfilled(std::uint32_t width, std::uint32_t height, PixelLayout layout)
{
    return made(width, height, layout, false);
}

} // namespace ruvo
