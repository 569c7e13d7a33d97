#include "engines/image/resize_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engines/image/image_formats.h"

namespace ruvo
{
namespace
{

using Kind = ResizePlan::Kind;

// Saturating, as a float-to-integer cast that cannot overflow: NaN and negatives give 0.
std::uint32_t to_side(double value)
{
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(kUnlimitedSide)) return kUnlimitedSide;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t at_least_one(std::uint32_t side)
{
    return std::max<std::uint32_t>(side, 1);
}

// The smaller of two scales, ignoring a NaN one.
double min_scale(double a, double b)
{
    return std::fmin(a, b);
}

std::uint64_t pixels(PictureSize size)
{
    return std::uint64_t{size.width} * size.height;
}

// One factor for both sides, so the picture keeps its shape: as asked, unless that
// passes a side limit or the pixel limit, then the largest factor within both.
PictureSize percent_size(float percent, PictureSize size)
{
    // In single precision, the product before the division, halves away from zero.
    const PictureSize asked{to_side(std::round(percent * static_cast<float>(size.width) / 100.0F)),
                            to_side(std::round(percent * static_cast<float>(size.height) / 100.0F))};
    if (asked.width <= kMaxResizeSide && asked.height <= kMaxResizeSide && pixels(asked) <= kMaxPercentPixels)
        return {at_least_one(asked.width), at_least_one(asked.height)};

    const double width = size.width;
    const double height = size.height;
    const double scale = std::min({kMaxResizeSide / width, kMaxResizeSide / height,
                                   std::sqrt(static_cast<double>(kMaxPercentPixels) / (width * height))});
    // Rounded down, so the limits hold; the tiny allowance keeps an exact fit from losing a pixel.
    const auto side = [scale](double length) {
        return std::clamp<std::uint32_t>(to_side(std::floor(length * scale + 1e-6)), 1, kMaxResizeSide);
    };
    return {side(width), side(height)};
}

struct Planner {
    PictureSize size;

    ResizePlan operator()(const ResizeNone&) const { return {}; }

    ResizePlan operator()(const ResizePercent& resize) const
    {
        if (std::fabs(resize.percent - 100.0F) < std::numeric_limits<float>::epsilon()) return {};
        return {Kind::Stretch, percent_size(resize.percent, size)};
    }

    // A box of maximum sides never enlarges.
    ResizePlan operator()(const ResizeMax& resize) const
    {
        const PictureSize box{resize.width.value_or(kUnlimitedSide), resize.height.value_or(kUnlimitedSide)};
        if (size.width <= box.width && size.height <= box.height) return {};
        return {Kind::Contain, box};
    }

    ResizePlan operator()(const ResizeExact& resize) const
    {
        const PictureSize box{resize.width, resize.height};
        switch (resize.fit) {
        case Fit::Stretch:
            return {Kind::Stretch, box};
        case Fit::Contain:
            return {Kind::Contain, box};
        case Fit::Cover:
            return {Kind::Cover, box};
        }
        return {};
    }
};

// For a format with a largest side (an icon's 256 pixels). A request for an exact size
// (a percentage other than 100, a stretch or a cover) keeps the shape it asked for,
// scaled down to fit, and a cover still cuts its box; any other request fits the
// picture into the format's square.
ResizePlan cap_to_side(const ResizePlan& plan, PictureSize size, std::uint32_t largest_side)
{
    const PictureSize produced = planned_size(plan, size);
    if (produced.width <= largest_side && produced.height <= largest_side) return plan;
    const PictureSize square{largest_side, largest_side};
    if (plan.kind == Kind::Keep || plan.kind == Kind::Contain) return {Kind::Contain, square};
    return {plan.kind, contained_size(square, produced)};
}

} // namespace

ResizePlan plan_resize(const Resize& resize, PictureSize size, ImageFormat format)
{
    const ResizePlan plan = std::visit(Planner{size}, resize);
    const std::optional<std::uint32_t> largest_side = image_format_row(format).largest_side;
    return largest_side ? cap_to_side(plan, size, *largest_side) : plan;
}

PictureSize contained_size(PictureSize box, PictureSize size)
{
    const double scale =
        min_scale(static_cast<double>(box.width) / size.width, static_cast<double>(box.height) / size.height);
    return {at_least_one(to_side(std::round(size.width * scale))),
            at_least_one(to_side(std::round(size.height * scale)))};
}

CoverGeometry cover_geometry(PictureSize box, PictureSize size)
{
    const double width_scale = static_cast<double>(box.width) / size.width;
    const double height_scale = static_cast<double>(box.height) / size.height;
    const double scale = std::isnan(height_scale) ? width_scale : std::max(width_scale, height_scale);
    const double width = std::round(size.width * scale);
    const double height = std::round(size.height * scale);

    CoverGeometry geometry;
    const double limit = kUnlimitedSide;
    if (width > limit) {
        geometry.scaled = {kUnlimitedSide, at_least_one(to_side(std::round(limit / size.width * size.height)))};
    } else if (height > limit) {
        geometry.scaled = {at_least_one(to_side(std::round(limit / size.height * size.width))), kUnlimitedSide};
    } else {
        geometry.scaled = {at_least_one(to_side(width)), at_least_one(to_side(height))};
    }

    const PictureSize scaled = geometry.scaled;
    // The scaled picture is at least the box on one side and exactly it (up to rounding) on
    // the other; the surplus is cut evenly from the longer side.
    if (std::uint64_t{box.height} * scaled.width >= std::uint64_t{box.width} * scaled.height) {
        geometry.x = scaled.width > box.width ? (scaled.width - box.width) / 2 : 0;
    } else {
        geometry.y = scaled.height > box.height ? (scaled.height - box.height) / 2 : 0;
    }
    geometry.cut = {std::min(box.width, scaled.width - geometry.x), std::min(box.height, scaled.height - geometry.y)};
    return geometry;
}

PictureSize planned_size(const ResizePlan& plan, PictureSize size)
{
    switch (plan.kind) {
    case Kind::Keep:
        return size;
    case Kind::Contain:
        return contained_size(plan.box, size);
    case Kind::Stretch:
        return plan.box;
    case Kind::Cover:
        return cover_geometry(plan.box, size).cut;
    }
    return size;
}

DecodeShrink plan_decode_shrink(const ImageOptions& options, PictureSize upright)
{
    if (options.crop || upright.width == 0 || upright.height == 0) return {};
    const ResizePlan plan = plan_resize(options.resize, upright, options.format);
    if (plan.kind != Kind::Contain && plan.kind != Kind::Stretch) return {};
    const PictureSize target = planned_size(plan, upright);
    for (const std::uint32_t factor : {8U, 4U, 2U}) {
        if (upright.width / factor >= std::uint64_t{2} * target.width &&
            upright.height / factor >= std::uint64_t{2} * target.height)
            return {factor, target};
    }
    return {};
}

} // namespace ruvo
