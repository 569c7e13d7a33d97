// The logo mark: the logo picture scaled to a share of the picture's width (keeping
// its shape) with the Lanczos3 filter. A logo much taller or wider than the picture is
// never scaled whole: only the part of the scaled logo that lands on the picture is
// computed, straight from the source pixels under it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/error.h"
#include "engines/image/watermark_parts.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "picture/transform/resample.h"

namespace ruvo
{
namespace
{

// A whole scaled logo up to this many pixels, or four times its visible part, is made
// by the shared resampler and cut; past that only the visible part is computed.
constexpr std::uint64_t kWholeMarkPixels = std::uint64_t{1} << 22;
constexpr double kLanczosRadius = 3.0;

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
    Picture part = Picture::blank(width, height, picture.layout);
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

double lanczos3(double x)
{
    const auto sinc = [](double v) {
        if (v == 0.0) return 1.0;
        const double pv = std::numbers::pi * v;
        return std::sin(pv) / pv;
    };
    return std::abs(x) < kLanczosRadius ? sinc(x) * sinc(x / kLanczosRadius) : 0.0;
}

// The taps of output positions [begin, end) of an axis scaled from `in` to `out`, with
// the shared resampler's geometry: source pixel j covers [j, j + 1), output pixel i
// covers [i × in / out, (i + 1) × in / out), the filter widened by in / out when
// shrinking, positions past either end left out and the rest normalised.
struct Taps {
    std::uint32_t first = 0;
    std::vector<double> weights;
};

std::vector<Taps> window_taps(std::uint32_t in, std::uint32_t out, std::uint32_t begin, std::uint32_t end)
{
    const double scale = static_cast<double>(in) / out;
    const double widen = std::max(scale, 1.0);
    const double support = kLanczosRadius * widen;
    std::vector<Taps> taps;
    taps.reserve(end - begin);
    for (std::uint32_t i = begin; i < end; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto low = static_cast<std::int64_t>(std::floor(centre - support + 0.5));
        const auto high = static_cast<std::int64_t>(std::floor(centre + support + 0.5));
        const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(low, 0, in - 1));
        const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(high, first + 1, in));
        Taps tap{first, {}};
        double sum = 0.0;
        for (std::uint32_t j = first; j < last; ++j) {
            tap.weights.push_back(lanczos3((j + 0.5 - centre) / widen));
            sum += tap.weights.back();
        }
        if (sum == 0.0) {
            tap.weights.assign(1, 1.0), tap.first = std::min(static_cast<std::uint32_t>(centre), in - 1);
            sum = 1.0;
        }
        for (double& w : tap.weights)
            w /= sum;
        taps.push_back(std::move(tap));
    }
    return taps;
}

// Columns [x0, x1) and rows [y0, y1) of the logo scaled to mw × mh, computed in floats
// from only the source rows and columns under them.
Picture scaled_window(const Picture& logo, std::uint32_t mw, std::uint32_t mh, const MarkPlacement& place)
{
    const std::vector<Taps> across = window_taps(logo.width, mw, place.x0, place.x1);
    const std::vector<Taps> down = window_taps(logo.height, mh, place.y0, place.y1);
    const std::uint32_t sx0 = across.front().first;
    const std::uint32_t sx1 = across.back().first + static_cast<std::uint32_t>(across.back().weights.size());
    const std::uint32_t sy0 = down.front().first;
    const std::uint32_t sy1 = down.back().first + static_cast<std::uint32_t>(down.back().weights.size());
    const Picture source = convert_picture(cut(logo, sx0, sy0, sx1 - sx0, sy1 - sy0), PixelLayout::RgbaF32);

    // Along the rows first, over the source rows in use only.
    const std::size_t width = place.visible_width();
    std::vector<float> middle(width * source.height * 4);
    for (std::uint32_t r = 0; r < source.height; ++r) {
        const float* row = source.row<float>(r).data();
        for (std::size_t c = 0; c < width; ++c) {
            const Taps& tap = across[c];
            for (int k = 0; k < 4; ++k) {
                double sum = 0.0;
                for (std::size_t t = 0; t < tap.weights.size(); ++t)
                    sum += tap.weights[t] * row[(tap.first - sx0 + t) * 4 + static_cast<std::size_t>(k)];
                middle[(r * width + c) * 4 + static_cast<std::size_t>(k)] = static_cast<float>(sum);
            }
        }
    }
    Picture window = Picture::blank(place.visible_width(), place.visible_height(), PixelLayout::RgbaF32);
    for (std::uint32_t r = 0; r < window.height; ++r) {
        const Taps& tap = down[r];
        float* to = window.row<float>(r).data();
        for (std::size_t i = 0; i < width * 4; ++i) {
            double sum = 0.0;
            for (std::size_t t = 0; t < tap.weights.size(); ++t)
                sum += tap.weights[t] * middle[(tap.first - sy0 + t) * width * 4 + i];
            to[i] = static_cast<float>(sum);
        }
    }
    return window;
}

} // namespace

void draw_logo_mark(Picture& picture, const WatermarkImage& mark)
{
    const Picture logo = read_logo(mark.path);
    const std::uint32_t mw = saturating_side(static_cast<float>(picture.width) * mark.size / 100.0F);
    const float logo_width = logo.width == 0 ? 1.0F : static_cast<float>(logo.width);
    const std::uint32_t mh = saturating_side(static_cast<float>(mw) * static_cast<float>(logo.height) / logo_width);
    const MarkPlacement place = place_mark(picture.width, picture.height, mw, mh, mark.position);
    if (place.empty()) return;

    const std::uint64_t whole = std::uint64_t{mw} * mh;
    const std::uint64_t visible = std::uint64_t{place.visible_width()} * place.visible_height();
    Picture part;
    if (whole <= std::max(kWholeMarkPixels, 4 * visible) && whole <= kMaxPicturePixels) {
        const Picture scaled = convert_picture(resample(logo, mw, mh, ResampleFilter::Lanczos3), PixelLayout::Rgba8);
        part = cut(scaled, place.x0, place.y0, place.visible_width(), place.visible_height());
    } else {
        part = convert_picture(scaled_window(logo, mw, mh, place), PixelLayout::Rgba8);
    }
    blend_mark_part(picture, part, place, place.x0, place.y0, mark.opacity);
}

} // namespace ruvo
