#pragma once
// The one way the encoders walk a picture's rows, whether it is a borrowed RGBA view
// with padded rows or a Picture with packed ones.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "picture/picture.h"
#include "picture/rgba_view.h"

namespace ruvo
{

struct PixelRows {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0; // bytes from one row to the next
    int channels = 4;
    int bit_depth = 8; // 8 or 16; 16-bit samples are in the machine's byte order

    const std::uint8_t* row(std::uint32_t y) const noexcept { return pixels + static_cast<std::size_t>(y) * stride; }
};

inline PixelRows pixel_rows(const RgbaView& view)
{
    return {view.pixels, view.width, view.height, view.stride, 4, 8};
}

// The rows of an 8- or 16-bit picture; float pictures have to be converted first.
inline PixelRows pixel_rows(const Picture& picture)
{
    switch (layout_sample_type(picture.layout)) {
    case SampleType::U8:
        return {picture.data<std::uint8_t>().data(),
                picture.width,
                picture.height,
                picture.row_samples(),
                picture.channels(),
                8};
    case SampleType::U16:
        return {reinterpret_cast<const std::uint8_t*>(picture.data<std::uint16_t>().data()),
                picture.width,
                picture.height,
                picture.row_samples() * 2,
                picture.channels(),
                16};
    case SampleType::F32:
        break;
    }
    throw std::logic_error("an encoder was handed a float picture");
}

// Throws std::logic_error unless the picture has one of the layouts the encoder takes:
// the caller converts first, so a mismatch is a fault of this program, not of the file.
void require_layout(const Picture& picture, std::initializer_list<PixelLayout> layouts, const char* encoder);

} // namespace ruvo
