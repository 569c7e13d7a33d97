#include "engines/image/upscale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/error.h"
#include "picture/convert.h"
#include "picture/transform/resample.h"

namespace ruvo
{
namespace
{

constexpr std::uint32_t kTile = 96;
constexpr std::uint32_t kMargin = 8;
constexpr std::uint32_t kScale = 4;
constexpr std::uint32_t kKeptOffset = kMargin * kScale;
constexpr std::uint32_t kWindow = kTile + 2 * kMargin;
static_assert(kUpscaleModelInput.width == static_cast<int>(kWindow) &&
              kUpscaleModelInput.height == static_cast<int>(kWindow));

struct Tile {
    std::uint32_t x0;
    std::uint32_t y0;
    std::uint32_t width;  // the tile's own columns, at most kTile
    std::uint32_t height; // the tile's own rows, at most kTile
};

EngineError unexpected_output()
{
    return EngineError::message(std::string(kUpscaleFailed) + "unexpected model output");
}

// The model's window around the tile: the tile plus its margin, with the picture's edge
// pixels repeated where the window reaches past it. Planar, 0..1.
std::vector<float> tile_window(const Picture& rgb, const Tile& tile)
{
    const auto source = rgb.data<std::uint8_t>();
    std::vector<float> window(kUpscaleModelInput.values());
    const auto clamped = [](std::uint32_t origin, std::uint32_t step, std::uint32_t length) {
        const std::int64_t at = std::int64_t{origin} - kMargin + step;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(at, 0, std::int64_t{length} - 1));
    };
    std::vector<std::size_t> columns(kWindow);
    for (std::uint32_t k = 0; k < kWindow; ++k)
        columns[k] = clamped(tile.x0, k, rgb.width);
    for (std::uint32_t r = 0; r < kWindow; ++r) {
        const std::size_t row = clamped(tile.y0, r, rgb.height) * rgb.row_samples();
        for (std::size_t c = 0; c < 3; ++c) {
            float* out = window.data() + (c * kWindow + r) * kWindow;
            for (std::uint32_t k = 0; k < kWindow; ++k)
                out[k] = static_cast<float>(source[row + columns[k] * 3 + c]) / 255.0F;
        }
    }
    return window;
}

std::uint8_t intensity_byte(float value)
{
    // NaN fails both comparisons of clamp's ordering, so it is taken as 0 explicitly.
    const float v = std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, 1.0F);
    return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0F), 0.0F, 255.0F));
}

// Writes the tile's own part of the model's 4× result into the canvas at 4·(x0, y0).
void paste_tile(const FloatTensor& output, const Tile& tile, Picture& canvas)
{
    const std::uint32_t out_width = tile.width * kScale;
    const std::uint32_t out_height = tile.height * kScale;
    // Held to a whole tile's extent even for a narrower tile, so that a network that does
    // not enlarge by 4 fails on every picture, not only on the larger ones.
    constexpr int kReadExtent = static_cast<int>(kKeptOffset + kTile * kScale);
    const auto& shape = output.shape;
    const bool readable = shape.size() == 4 && shape[0] >= 1 && shape[1] >= 3 && shape[2] >= kReadExtent &&
                          shape[3] >= kReadExtent &&
                          output.values.size() >=
                              std::size_t{3} * static_cast<std::size_t>(shape[2]) * static_cast<std::size_t>(shape[3]);
    if (!readable) throw unexpected_output();
    const auto target = canvas.data<std::uint8_t>();
    for (std::uint32_t oy = 0; oy < out_height; ++oy) {
        const std::size_t row = (std::size_t{tile.y0} * kScale + oy) * canvas.row_samples();
        for (std::uint32_t ox = 0; ox < out_width; ++ox) {
            const std::size_t pixel = row + (std::size_t{tile.x0} * kScale + ox) * 3;
            for (std::size_t c = 0; c < 3; ++c)
                target[pixel + c] = intensity_byte(output.at(c, oy + kKeptOffset, ox + kKeptOffset));
        }
    }
}

// The picture's alpha enlarged bilinearly to the result's size, laid under its colours.
Picture with_enlarged_alpha(const Picture& colours, const Picture& original)
{
    // Channels are resampled independently, so the alpha alone comes out as it would
    // from a whole RGBA copy, at a quarter of the memory.
    const Picture rgba = convert_picture(original, PixelLayout::Rgba8);
    Picture alpha = Picture::blank(original.width, original.height, PixelLayout::Grey8);
    const auto from = rgba.data<std::uint8_t>();
    auto to = alpha.data<std::uint8_t>();
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = from[i * 4 + 3];
    const Picture enlarged = resample(alpha, colours.width, colours.height, ResampleFilter::Triangle);

    Picture result = Picture::blank(colours.width, colours.height, PixelLayout::Rgba8);
    const auto rgb = colours.data<std::uint8_t>();
    const auto a = enlarged.data<std::uint8_t>();
    auto out = result.data<std::uint8_t>();
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i * 4] = rgb[i * 3];
        out[i * 4 + 1] = rgb[i * 3 + 1];
        out[i * 4 + 2] = rgb[i * 3 + 2];
        out[i * 4 + 3] = a[i];
    }
    return result;
}

// The network's 4× enlargement of the picture's colours, pasted together tile by tile.
Picture enlarged_colours(OnnxModel& model, const Picture& picture)
{
    const Picture rgb = convert_picture(picture, PixelLayout::Rgb8);
    Picture canvas = Picture::blank(picture.width * kScale, picture.height * kScale, PixelLayout::Rgb8);
    const auto columns = tile_origins(picture.width);
    for (const std::uint32_t y0 : tile_origins(picture.height)) {
        for (const std::uint32_t x0 : columns) {
            const Tile tile{x0, y0, std::min(kTile, picture.width - x0), std::min(kTile, picture.height - y0)};
            const auto outputs = model.run(tile_window(rgb, tile));
            if (outputs.empty()) throw unexpected_output();
            paste_tile(outputs.front(), tile, canvas);
        }
    }
    return canvas;
}

} // namespace

std::vector<std::uint32_t> tile_origins(std::uint32_t length)
{
    std::vector<std::uint32_t> origins{0};
    if (length <= kTile) return origins;
    const std::uint32_t count = (length + kTile - 1) / kTile;
    for (std::uint32_t i = 1; i + 1 < count; ++i)
        origins.push_back(i * kTile);
    origins.push_back(length - kTile);
    return origins;
}

Picture upscale_image(OnnxModel& model, Picture picture, std::uint8_t factor)
{
    const std::uint32_t longest = std::max(picture.width, picture.height);
    if (longest > kUpscaleLongestSide)
        throw EngineError::invalid_options("pictures up to " + std::to_string(kUpscaleLongestSide) +
                                           " pixels on the longest side can be upscaled (this one is " +
                                           std::to_string(longest) + "); make it smaller first");
    check_picture_size(picture.width, picture.height);

    Picture canvas = enlarged_colours(model, picture);
    if (factor == 2) canvas = resample(canvas, picture.width * 2, picture.height * 2, ResampleFilter::Lanczos3);
    if (!picture.has_alpha()) return canvas;
    return with_enlarged_alpha(canvas, picture);
}

} // namespace ruvo
