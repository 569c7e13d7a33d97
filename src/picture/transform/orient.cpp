/*
 * Moves pixels to new places without changing their values. The turns and the sideways mirror give
 * move_pixels a function from output position to source position, and it fills the new picture by
 * asking that function for each pixel; flip_vertical and crop_picture keep the order within a row
 * and so copy whole runs instead. apply_orientation picks among these and adds the two diagonal
 * mirrors itself. with_sample_type chooses the sample type once per picture, outside the loops.
 */
#include "picture/transform/orient.h"

#include <algorithm>
#include <cstddef>

#include "picture/transform/for_each_sample_type.h"

namespace ruvo
{
namespace
{

// A new picture of out_width × out_height whose pixel (x, y) is the source's pixel
// source_of(x, y). Each output row is written front to back, so the writes stay
// sequential whatever order the reads take.
template <typename SourceOf>
Picture move_pixels(const Picture& picture, std::uint32_t out_width, std::uint32_t out_height, SourceOf source_of)
{
    Picture out = Picture::blank(out_width, out_height, picture.layout);
    const std::size_t channels = static_cast<std::size_t>(picture.channels());
    with_sample_type(picture.layout, [&]<typename T>() {
        const std::span<const T> from = picture.data<T>();
        const std::size_t from_row = picture.row_samples();
        for (std::uint32_t y = 0; y < out_height; ++y) {
            T* to = out.row<T>(y).data();
            for (std::uint32_t x = 0; x < out_width; ++x) {
                const auto [sx, sy] = source_of(x, y);
                const T* pixel = from.data() + std::size_t{sy} * from_row + std::size_t{sx} * channels;
                std::copy_n(pixel, channels, to + std::size_t{x} * channels);
            }
        }
    });
    return out;
}

// A position in the source; move_pixels unpacks it in this order, x then y.
struct Point {
    std::uint32_t x;
    std::uint32_t y;
};

} // namespace

// The output is h wide and w high, so y stays below w and h - 1 - x stays in range. For a source 3
// wide and 2 high, output (0, 0) reads source (0, 1): the bottom left corner moves to the top
// left.
Picture rotate90(const Picture& picture)
{
    const std::uint32_t h = picture.height;
    return move_pixels(picture, picture.height, picture.width, [h](std::uint32_t x, std::uint32_t y) {
        return Point{y, h - 1 - x};
    });
}

Picture rotate180(const Picture& picture)
{
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    return move_pixels(picture, w, h, [w, h](std::uint32_t x, std::uint32_t y) { return Point{w - 1 - x, h - 1 - y}; });
}

// The opposite turn: with a source 3 wide, output (0, 0) reads source (2, 0), so the top right
// corner moves to the top left.
Picture rotate270(const Picture& picture)
{
    const std::uint32_t w = picture.width;
    return move_pixels(picture, picture.height, picture.width, [w](std::uint32_t x, std::uint32_t y) {
        return Point{w - 1 - y, x};
    });
}

Picture flip_horizontal(const Picture& picture)
{
    const std::uint32_t w = picture.width;
    return move_pixels(picture, w, picture.height, [w](std::uint32_t x, std::uint32_t y) {
        return Point{w - 1 - x, y};
    });
}

Picture flip_vertical(const Picture& picture)
{
    Picture out = Picture::blank(picture.width, picture.height, picture.layout);
    with_sample_type(picture.layout, [&]<typename T>() {
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            // Counts rows from the bottom: with a height of 3, output row 0 reads source row 2.
            const std::span<const T> from = picture.row<T>(picture.height - 1 - y);
            std::copy(from.begin(), from.end(), out.row<T>(y).begin());
        }
    });
    return out;
}

// Taken by value so that Normal can hand the same picture back by a move; the other orientations
// build a new one from it.
Picture apply_orientation(Picture picture, Orientation orientation)
{
    switch (orientation) {
    case Orientation::Normal:
        return picture;
    case Orientation::FlipH:
        return flip_horizontal(picture);
    case Orientation::Rotate180:
        return rotate180(picture);
    case Orientation::FlipV:
        return flip_vertical(picture);
    case Orientation::Rotate90FlipH: // the transpose: row y becomes column y
        // The turn comes first, then the mirror: rotate90 reads (y, h - 1 - x), and at the
        // mirrored column h - 1 - x that becomes (y, x).
        return move_pixels(picture, picture.height, picture.width, [](std::uint32_t x, std::uint32_t y) {
            return Point{y, x};
        });
    case Orientation::Rotate90:
        return rotate90(picture);
    case Orientation::Rotate270FlipH: { // the transverse: the transpose seen from the opposite corner
        const std::uint32_t w = picture.width;
        const std::uint32_t h = picture.height;
        return move_pixels(picture, h, w, [w, h](std::uint32_t x, std::uint32_t y) {
            // By the same rule, rotate270's (w - 1 - y, x) read at column h - 1 - x. For a source
            // 3 wide and 2 high, output (0, 0) reads (2, 1).
            return Point{w - 1 - y, h - 1 - x};
        });
    }
    case Orientation::Rotate270:
        return rotate270(picture);
    }
    // Reached only by a value that matches no case, which leaves the picture as it came.
    return picture;
}

Picture crop_picture(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height)
{
    Picture out = Picture::blank(width, height, picture.layout);
    const std::size_t channels = static_cast<std::size_t>(picture.channels());
    with_sample_type(picture.layout, [&]<typename T>() {
        for (std::uint32_t row = 0; row < height; ++row) {
            // Offsets count samples, not pixels: x = 2 with 3 channels starts at sample 6. The run
            // is one output row long, as both pictures share a layout.
            const std::span<const T> from =
                picture.row<T>(y + row).subspan(std::size_t{x} * channels, out.row_samples());
            std::copy(from.begin(), from.end(), out.row<T>(row).begin());
        }
    });
    return out;
}

} // namespace ruvo
