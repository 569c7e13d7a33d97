// The logo mark: the logo picture scaled to a share of the picture's width (keeping
// its shape) with the Lanczos3 filter. A logo much taller or wider than the picture is
// never scaled whole: only the part of the scaled logo that lands on the picture is
// computed, straight from the source pixels under it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/error.h"
#include "engines/image/watermark.h"
#include "engines/image/watermark_parts.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/transform/resample.h"
#include "picture/transform/resample_weights.h"

namespace ruvo
{
namespace
{

// A whole scaled logo up to this many pixels, or four times its visible part, is made
// by the shared resampler and cut; past that only the visible part is computed.
constexpr std::uint64_t kWholeMarkPixels = std::uint64_t{1} << 22;

std::uint32_t saturating_side(float value)
{
    if (!(value > 0.0F)) return 1;
    if (value >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(value)), 1);
}

Picture read_logo(const std::filesystem::path& path)
{
    try {
        return load_picture_file(path, DecodeOptions{}).picture;
    } catch (const EngineError& error) {
        const std::string& detail = error.payload().empty() ? std::string(error.what()) : error.payload();
        throw EngineError::unsupported("watermark image: " + detail);
    }
}

Picture cut(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    Picture part = Picture::unfilled(width, height, picture.layout);
    const std::size_t channels = static_cast<std::size_t>(picture.channels());
    for (std::uint32_t r = 0; r < height; ++r) {
        std::visit(
            [&](auto& to) {
                using T = typename std::decay_t<decltype(to)>::value_type;
                const auto from =
                    picture.row<T>(y + r).subspan(std::size_t{x} * channels, std::size_t{width} * channels);
                std::copy(from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t>(r * width * channels));
            },
            part.samples);
    }
    return part;
}

// Columns [x0, x1) and rows [y0, y1) of the logo scaled to mw × mh, computed in floats
// from only the source rows and columns under them.
Picture scaled_window(const Picture& logo, std::uint32_t mw, std::uint32_t mh, const MarkPlacement& place)
{
    // The shared resampler's weights, for the visible outputs only.
    const AxisWeights across = axis_weights(logo.width, mw, ResampleFilter::Lanczos3, place.x0, place.x1);
    const AxisWeights down = axis_weights(logo.height, mh, ResampleFilter::Lanczos3, place.y0, place.y1);
    const std::uint32_t sx0 = across.first.front();
    const std::uint32_t sx1 = across.first.back() + across.count.back();
    const std::uint32_t sy0 = down.first.front();
    const std::uint32_t sy1 = down.first.back() + down.count.back();
    const Picture source = convert_picture(cut(logo, sx0, sy0, sx1 - sx0, sy1 - sy0), PixelLayout::RgbaF32);

    // Along the rows first, over the source rows in use only.
    const std::size_t width = place.visible_width();
    std::vector<float> middle(width * source.height * 4);
    for (std::uint32_t r = 0; r < source.height; ++r) {
        const float* row = source.row<float>(r).data();
        for (std::size_t c = 0; c < width; ++c) {
            const double* weights = across.weights.data() + c * across.stride;
            for (int k = 0; k < 4; ++k) {
                double sum = 0.0;
                for (std::size_t t = 0; t < across.count[c]; ++t)
                    sum += weights[t] * row[(across.first[c] - sx0 + t) * 4 + static_cast<std::size_t>(k)];
                middle[(r * width + c) * 4 + static_cast<std::size_t>(k)] = static_cast<float>(sum);
            }
        }
    }
    Picture window = Picture::unfilled(place.visible_width(), place.visible_height(), PixelLayout::RgbaF32);
    for (std::uint32_t r = 0; r < window.height; ++r) {
        const double* weights = down.weights.data() + std::size_t{r} * down.stride;
        float* to = window.row<float>(r).data();
        for (std::size_t i = 0; i < width * 4; ++i) {
            double sum = 0.0;
            for (std::size_t t = 0; t < down.count[r]; ++t)
                sum += weights[t] * middle[(down.first[r] - sy0 + t) * width * 4 + i];
            to[i] = static_cast<float>(sum);
        }
    }
    return window;
}

// The mark's size on a picture (a share of its width, the logo's shape kept), where it
// lands, and whether the whole scaled logo is made and cut or only its visible part.
struct MarkShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    MarkPlacement place;
    bool made_whole = false;
};

MarkShape shape_mark(std::uint32_t picture_width, std::uint32_t picture_height, std::uint32_t logo_width,
                     std::uint32_t logo_height, const WatermarkImage& mark)
{
    MarkShape shape;
    shape.width = saturating_side(static_cast<float>(picture_width) * mark.size / 100.0F);
    const float logo_wide = logo_width == 0 ? 1.0F : static_cast<float>(logo_width);
    shape.height = saturating_side(static_cast<float>(shape.width) * static_cast<float>(logo_height) / logo_wide);
    shape.place = place_mark(picture_width, picture_height, shape.width, shape.height, mark.position);
    const std::uint64_t whole = std::uint64_t{shape.width} * shape.height;
    const std::uint64_t visible = std::uint64_t{shape.place.visible_width()} * shape.place.visible_height();
    shape.made_whole = whole <= std::max(kWholeMarkPixels, 4 * visible) && whole <= kMaxPicturePixels;
    return shape;
}

} // namespace

void draw_logo_mark(Picture& picture, const WatermarkImage& mark)
{
    const Picture logo = read_logo(mark.path);
    const MarkShape shape = shape_mark(picture.width, picture.height, logo.width, logo.height, mark);
    const MarkPlacement& place = shape.place;
    if (place.empty()) return;

    Picture part;
    if (shape.made_whole) {
        const Picture scaled =
            convert_picture(resample(logo, shape.width, shape.height, ResampleFilter::Lanczos3), PixelLayout::Rgba8);
        part = cut(scaled, place.x0, place.y0, place.visible_width(), place.visible_height());
    } else {
        part = convert_picture(scaled_window(logo, shape.width, shape.height, place), PixelLayout::Rgba8);
    }
    blend_mark_part(picture, part, place, place.x0, place.y0, mark.opacity);
}

std::uint64_t logo_mark_work_bytes(std::uint32_t picture_width, std::uint32_t picture_height, std::uint64_t logo_width,
                                   std::uint64_t logo_height, std::uint32_t sample_bytes, const WatermarkImage& mark)
{
    const std::uint64_t pixel = 4 * std::uint64_t{sample_bytes};
    const std::uint64_t logo = logo_width * logo_height * pixel;
    const MarkShape shape = shape_mark(picture_width, picture_height, static_cast<std::uint32_t>(logo_width),
                                       static_cast<std::uint32_t>(logo_height), mark);
    if (shape.place.empty()) return logo;
    const std::uint64_t mw = shape.width;
    const std::uint64_t mh = shape.height;
    const std::uint64_t visible = std::uint64_t{shape.place.visible_width()} * shape.place.visible_height();
    const std::uint64_t part = visible * 4;
    if (shape.made_whole) {
        // The resampler's half-done logo and its result; then the result's 8-bit copy.
        const std::uint64_t scaled = mw * mh * pixel;
        const std::uint64_t middle = std::max(mw * logo_height, logo_width * mh) * pixel;
        return logo + std::max({scaled + middle, scaled + mw * mh * 4, mw * mh * 4 + part});
    }
    // The source under the visible part (the scaled part's share of the logo, and the
    // filter's reach on each side) cut and turned to float, the half-done window and the window.
    const auto reach = [](std::uint64_t visible_side, std::uint64_t side, std::uint64_t scaled_side) {
        const double scale = static_cast<double>(side) / static_cast<double>(scaled_side);
        const double wanted = static_cast<double>(visible_side) * scale + 8.0 * std::max(1.0, scale);
        return std::min(side, static_cast<std::uint64_t>(std::ceil(wanted)));
    };
    const std::uint64_t source_width = reach(shape.place.visible_width(), logo_width, mw);
    const std::uint64_t source_height = reach(shape.place.visible_height(), logo_height, mh);
    const std::uint64_t source = source_width * source_height;
    const std::uint64_t middle = std::uint64_t{shape.place.visible_width()} * source_height * 16;
    return logo +
           std::max({source * pixel + source * 16, source * 16 + middle, middle + visible * 16, visible * 16 + part});
}

} // namespace ruvo
