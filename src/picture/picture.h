#pragma once
// A decoded picture in the pixel layout its file held: 8- or 16-bit grey, grey with
// alpha, RGB or RGBA, or 32-bit float RGB or RGBA. Samples are packed row by row,
// top to bottom, channels interleaved, with no padding between rows. Code converts
// layouts only where a step needs a particular one (see convert.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ruvo
{

enum class PixelLayout { Grey8, GreyAlpha8, Rgb8, Rgba8, Grey16, GreyAlpha16, Rgb16, Rgba16, RgbF32, RgbaF32 };

enum class SampleType { U8, U16, F32 };

int layout_channels(PixelLayout layout) noexcept;
bool layout_has_alpha(PixelLayout layout) noexcept;
SampleType layout_sample_type(PixelLayout layout) noexcept;

// Decoders refuse pictures with more pixels than this before they allocate any, so a
// small file that claims an enormous size cannot exhaust memory.
inline constexpr std::uint64_t kMaxPicturePixels = 200'000'000;

// Throws EngineError::Unsupported "the picture is too large ({w} × {h} pixels; at most
// 200 megapixels)" when a picture of this size is past the cap, and "the picture has no
// pixels" when a side is 0.
void check_picture_size(std::uint64_t width, std::uint64_t height);

// The orientation a file asks its viewers to apply (the EXIF values 1 to 8).
enum class Orientation {
    Normal = 1,
    FlipH = 2,
    Rotate180 = 3,
    FlipV = 4,
    Rotate90FlipH = 5,  // transpose: a quarter turn clockwise, then mirrored left to right
    Rotate90 = 6,       // a quarter turn clockwise
    Rotate270FlipH = 7, // transverse: a quarter turn anticlockwise, then mirrored left to right
    Rotate270 = 8,      // a quarter turn anticlockwise
};
// The EXIF value as an Orientation; values outside 1 to 8 count as Normal.
Orientation orientation_from_exif(unsigned value) noexcept;

// std::allocator, except that a sample made without a value is left unset: a picture
// that a decoder writes whole is not zeroed first (zeroing a large one costs as much as
// decoding into it).
template <typename T> struct SampleAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = SampleAllocator<U>;
    };
    SampleAllocator() = default;
    template <typename U> SampleAllocator(const SampleAllocator<U>&) noexcept {}
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using Samples = std::vector<T, SampleAllocator<T>>;

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgba8;
    // The vector that matches layout_sample_type(layout).
    std::variant<Samples<std::uint8_t>, Samples<std::uint16_t>, Samples<float>> samples;

    // A picture of the given size and layout with every sample 0 (size checked by check_picture_size).
    static Picture blank(std::uint32_t width, std::uint32_t height, PixelLayout layout);
    // The same with its samples unset, for a caller that writes every one of them.
    static Picture unfilled(std::uint32_t width, std::uint32_t height, PixelLayout layout);

    int channels() const noexcept { return layout_channels(layout); }
    bool has_alpha() const noexcept { return layout_has_alpha(layout); }
    // Samples in one row: width × channels.
    std::size_t row_samples() const noexcept { return std::size_t{width} * static_cast<std::size_t>(channels()); }

    // The samples as T (std::uint8_t, std::uint16_t or float); T must match the layout.
    template <typename T> std::span<T> data() { return std::get<Samples<T>>(samples); }
    template <typename T> std::span<const T> data() const { return std::get<Samples<T>>(samples); }
    template <typename T> std::span<T> row(std::uint32_t y)
    {
        return data<T>().subspan(y * row_samples(), row_samples());
    }
    template <typename T> std::span<const T> row(std::uint32_t y) const
    {
        return data<T>().subspan(y * row_samples(), row_samples());
    }
};

} // namespace ruvo
