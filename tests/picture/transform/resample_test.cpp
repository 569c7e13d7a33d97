/*
 * Tests resizing in three ways. Flat, ramp, step and one-pixel pictures have results that can be
 * worked out by hand, and they pin down exactness, range, clamping and edge handling for the
 * sample types. A patterned picture is then resized both here and by ImageMagick, and the two
 * results are compared sample by sample. The last test works on the weight tables alone and asks
 * that a table computed for part of an axis equals the same part of the full one. fill() and
 * sample() write and read the pictures throughout.
 */
#include "picture/transform/resample.h"
#include "picture/transform/resample_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

// The flat, step and one-pixel tests loop over this list, so a new filter gains that coverage once
// it is added here.
constexpr ResampleFilter kFilters[] = {ResampleFilter::Nearest, ResampleFilter::Triangle, ResampleFilter::CatmullRom,
                                       ResampleFilter::Lanczos3};

// Sets every sample from its pixel's column, row and channel.
template <typename T, typename Value> void fill(Picture& picture, Value value)
{
    const auto channels = static_cast<std::uint32_t>(picture.channels());
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // T has to be the type the layout stores, std::uint8_t for Grey8 or float for RgbF32. For
        // integer types the cast below cuts off any fraction, so callers that want rounding must
        // do it in value.
        std::span<T> row = picture.row<T>(y);
        for (std::uint32_t x = 0; x < picture.width; ++x)
            for (std::uint32_t c = 0; c < channels; ++c)
                row[x * channels + c] = static_cast<T>(value(x, y, c));
    }
}

// x counts pixels, not samples: in an Rgb picture x = 2, c = 1 is element 7 of the row. T must
// match the layout, as in fill().
template <typename T> T sample(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t c = 0)
{
    return picture.row<T>(y)[x * static_cast<std::uint32_t>(picture.channels()) + c];
}

TEST(Resample, AFlatPictureStaysExactlyFlat)
{
    // Each channel its own constant, so a mix-up of channels shows too.
    const PixelLayout layouts[] = {PixelLayout::Grey8,  PixelLayout::GreyAlpha8, PixelLayout::Rgb8,
                                   PixelLayout::Rgba8,  PixelLayout::Grey16,     PixelLayout::Rgba16,
                                   PixelLayout::RgbF32, PixelLayout::RgbaF32};
    // The source is 37 × 23, so the list has both axes shrinking, both growing, one of each, one
    // axis left unchanged, and a single pixel.
    const std::uint32_t sizes[][2] = {{10, 7}, {80, 50}, {37, 60}, {1, 1}, {200, 3}, {5, 400}, {36, 23}};
    for (const PixelLayout layout : layouts) {
        Picture flat = Picture::blank(37, 23, layout);
        const double constants[] = {0.8, 0.1, 1.0, 0.37};
        // Ignores the position, which is why the check below can ask for value(0, 0, c). The
        // integer types are rounded here because fill() would cut: 0.37 × 255 = 94.35 becomes 94.
        const auto value = [&](std::uint32_t, std::uint32_t, std::uint32_t c) {
            const SampleType type = layout_sample_type(layout);
            return type == SampleType::U8    ? std::round(constants[c] * 255)
                   : type == SampleType::U16 ? std::round(constants[c] * 65535)
                                             : constants[c] * 0.7 + 0.011;
        };
        // The visit finds out which sample type the layout holds and passes it to fill() as V.
        std::visit([&]<typename V>(Samples<V>&) { fill<V>(flat, value); }, flat.samples);
        for (const ResampleFilter filter : kFilters) {
            for (const auto& size : sizes) {
                SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", filter "
                                                  << static_cast<int>(filter) << ", " << size[0] << "x" << size[1]);
                const Picture out = resample(flat, size[0], size[1], filter);
                ASSERT_EQ(out.layout, layout);
                ASSERT_EQ(out.width, size[0]);
                ASSERT_EQ(out.height, size[1]);
                std::visit(
                    [&]<typename V>(const Samples<V>& samples) {
                        // Samples lie pixel after pixel, so i modulo the channel count is the
                        // channel. The comparison is exact even for floats: weights that add up to
                        // slightly more or less than 1 would fail here.
                        for (std::size_t i = 0; i < samples.size(); ++i)
                            ASSERT_EQ(samples[i],
                                      static_cast<V>(value(0, 0, static_cast<std::uint32_t>(i % flat.channels()))))
                                << "sample " << i;
                    },
                    out.samples);
            }
        }
    }
}

// Output i takes source pixel floor((i + 0.5) × from / to): going from 3 to 2, floor(0.75) = 0 and
// floor(2.25) = 2. From 2 to 3 the middle centre falls exactly on a pixel border, at 1.5 × 2 / 3 =
// 1, and the pixel to the right of it is expected.
TEST(Resample, NearestPicksThePixelUnderEachCentre)
{
    struct Case {
        std::uint32_t from, to;
        std::vector<int> picked;
    };
    const Case cases[] = {
        {4, 2, {1, 3}},    {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {3, 2, {0, 2}}, {5, 1, {2}}, {2, 3, {0, 1, 1}},
        {1, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Across the rows and down the columns alike.
        Picture across = Picture::blank(c.from, 2, PixelLayout::Rgb8);
        fill<std::uint8_t>(across, [](std::uint32_t x, std::uint32_t y, std::uint32_t ch) { return x * 10 + y + ch; });
        Picture down = Picture::blank(2, c.from, PixelLayout::Grey16);
        fill<std::uint16_t>(down, [](std::uint32_t x, std::uint32_t y, std::uint32_t) { return y * 1000 + x; });
        const Picture wide = resample(across, c.to, 2, ResampleFilter::Nearest);
        const Picture tall = resample(down, 2, c.to, ResampleFilter::Nearest);
        // Reading row 1 and channel 2 across, and column 1 down, puts the other coordinates into
        // the value, so swapped axes or channels fail. Picked pixel 3 must read 3 × 10 + 1 + 2 =
        // 33 across and 3001 down.
        for (std::uint32_t i = 0; i < c.to; ++i) {
            const auto p = static_cast<std::uint32_t>(c.picked[i]);
            EXPECT_EQ(sample<std::uint8_t>(wide, i, 1, 2), p * 10 + 1 + 2) << c.from << " to " << c.to << " at " << i;
            EXPECT_EQ(sample<std::uint16_t>(tall, 1, i), p * 1000 + 1) << c.from << " to " << c.to << " at " << i;
        }
    }
}

TEST(Resample, SixteenBitPicturesKeepTheirRange)
{
    // A ramp across the whole 16-bit range; a linear ramp comes through a symmetric
    // filter unchanged away from the ends.
    Picture ramp = Picture::blank(256, 4, PixelLayout::Rgb16);
    // 255 × 257 = 65535, so the 256 columns run exactly from the bottom to the top of the range.
    fill<std::uint16_t>(ramp, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x * 257; });
    // Nearest is left out because it takes one pixel whole: output 64 would be pixel 129, half a
    // step or 128.5 levels off the mean.
    for (const ResampleFilter filter :
         {ResampleFilter::Triangle, ResampleFilter::CatmullRom, ResampleFilter::Lanczos3}) {
        const Picture half = resample(ramp, 128, 2, filter);
        ASSERT_EQ(half.layout, PixelLayout::Rgb16);
        // Output pixel 64 covers source pixels 128 and 129: the mean of 128 × 257 and 129 × 257.
        EXPECT_NEAR(sample<std::uint16_t>(half, 64, 1, 2), 128.5 * 257, 1.0);
        EXPECT_NEAR(sample<std::uint16_t>(half, 100, 0, 0), 200.5 * 257, 1.0);
    }
}

TEST(Resample, AStepDoesNotLeakPastTheFarEdgeAndOvershootIsClampedOnlyForIntegers)
{
    // Left half low, right half high, in three sample types.
    Picture grey8 = Picture::blank(64, 3, PixelLayout::Grey8);
    fill<std::uint8_t>(grey8, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x < 32 ? 0 : 255; });
    Picture grey16 = Picture::blank(64, 3, PixelLayout::GreyAlpha16);
    fill<std::uint16_t>(grey16, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x < 32 ? 0 : 65535; });
    Picture floats = Picture::blank(64, 3, PixelLayout::RgbF32);
    fill<float>(floats, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x < 32 ? 0.0F : 1.0F; });

    for (const ResampleFilter filter : kFilters) {
        SCOPED_TRACE(static_cast<int>(filter));
        // Shrunk: the outer columns see only their own side (nothing wraps round).
        const Picture small8 = resample(grey8, 16, 3, filter);
        // Each output column covers four source columns. Even Lanczos3, with radius 3, reaches at
        // most 3 × 4 = 12 source columns from its centre, so the first output, centred at 2, stays
        // far from the step at 32.
        EXPECT_EQ(sample<std::uint8_t>(small8, 0, 1), 0);
        EXPECT_EQ(sample<std::uint8_t>(small8, 15, 1), 255);
        const Picture small16 = resample(grey16, 16, 5, filter);
        EXPECT_EQ(sample<std::uint16_t>(small16, 0, 4, 1), 0);
        EXPECT_EQ(sample<std::uint16_t>(small16, 15, 0, 0), 65535);

        // Enlarged: ringing below 0 and above the top must clamp, never wrap round.
        const Picture big8 = resample(grey8, 256, 3, filter);
        const Picture big16 = resample(grey16, 256, 3, filter);
        for (std::uint32_t x = 0; x < 256; ++x) {
            // At four times the size the step moves from 32 to 128. An undershoot that wrapped
            // would appear as a value near the top in the dark half, an overshoot as one near 0 in
            // the bright half. The bounds sit at half range to leave room for the slope at the
            // step.
            if (x < 128) {
                EXPECT_LE(sample<std::uint8_t>(big8, x, 1), 128) << x;
                EXPECT_LE(sample<std::uint16_t>(big16, x, 1), 32768) << x;
            } else {
                EXPECT_GE(sample<std::uint8_t>(big8, x, 1), 127) << x;
                EXPECT_GE(sample<std::uint16_t>(big16, x, 1), 32767) << x;
            }
        }
    }
    // Floats keep the ringing of the filters with negative lobes.
    const Picture big = resample(floats, 256, 3, ResampleFilter::Lanczos3);
    const std::span<const float> values = big.data<float>();
    // A margin of 0.01 on both sides is far more than float rounding could produce, so passing
    // means real overshoot was kept.
    EXPECT_LT(*std::min_element(values.begin(), values.end()), -0.01F);
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 1.01F);
}

TEST(Resample, OnePixelWideOrHighPictures)
{
    // A ramp of nine comes to three; the middle output's taps lie evenly round source 4.
    Picture row = Picture::blank(9, 1, PixelLayout::Grey8);
    fill<std::uint8_t>(row, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x * 20; });
    Picture column = Picture::blank(1, 9, PixelLayout::Grey8);
    fill<std::uint8_t>(column, [](std::uint32_t, std::uint32_t y, std::uint32_t) { return y * 20; });
    for (const ResampleFilter filter : kFilters) {
        const Picture short_row = resample(row, 3, 1, filter);
        const Picture short_column = resample(column, 1, 3, filter);
        // Source 4 holds 4 × 20 = 80. Taps spread evenly round it on a ramp average to the same
        // value, and nearest picks floor(1.5 × 3) = 4, so one number serves the four filters.
        EXPECT_EQ(sample<std::uint8_t>(short_row, 1, 0), 80) << static_cast<int>(filter);
        EXPECT_EQ(sample<std::uint8_t>(short_column, 0, 1), 80) << static_cast<int>(filter);
        // A row turned into a column and back into a point.
        const Picture turned = resample(row, 1, 7, filter);
        // Here one axis shrinks from 9 to 1 while the other grows from 1 to 7; just the resulting
        // size is checked.
        EXPECT_EQ(turned.width, 1U);
        EXPECT_EQ(turned.height, 7U);
        const Picture point = resample(column, 1, 1, filter);
        EXPECT_EQ(point.row_samples(), 1U);
    }
    Picture one = Picture::blank(1, 1, PixelLayout::Rgba8);
    fill<std::uint8_t>(one, [](std::uint32_t, std::uint32_t, std::uint32_t c) { return 50 * c + 7; });
    // Whatever the filter reaches for, the one source pixel is all there is, so negative lobes
    // must cancel out and the channels come back as 7, 57, 107 and 157.
    const Picture grown = resample(one, 5, 4, ResampleFilter::Lanczos3);
    for (std::uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(sample<std::uint8_t>(grown, 4, 3, c), 50 * c + 7);
}

// ImageMagick is the independent judge: it resamples with the same four filters.
std::string write_pgm(const Picture& picture)
{
    // Binary PGM is a text header followed by the raw samples. A maximum of 255 means one byte per
    // sample, so the picture has to be Grey8.
    std::string bytes = "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    const auto samples = picture.data<std::uint8_t>();
    bytes.append(samples.begin(), samples.end());
    return bytes;
}

// Returns the samples and sets width and height from the header. An empty vector means a wrong
// magic, a maximum other than 255 or a file that ended early.
std::vector<std::uint8_t> read_pgm(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    // The extractions stop in front of the single whitespace byte that ends the header. Left
    // unread, it would become the first sample and shift the rest by one.
    in.get();
    std::vector<std::uint8_t> samples(std::size_t{width} * height);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    if (magic != "P5" || maximum != 255 || !in) samples.clear();
    return samples;
}

TEST(Resample, AgreesWithImageMagick)
{
    // A non-zero status means the shell found no convert command; the comparison is then skipped,
    // not failed.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const ruvo::testing::ScratchDir dir;
    // A smooth pattern with a sharp edge through it, so both the weights' positions and
    // their shape matter.
    const auto pattern = [](std::uint32_t width, std::uint32_t height) {
        Picture picture = Picture::blank(width, height, PixelLayout::Grey8);
        fill<std::uint8_t>(picture, [](std::uint32_t x, std::uint32_t y, std::uint32_t) {
            // The wave runs between 40 and 160 and the step adds 60, so values stay within 40 to
            // 220 and overshoot has some room before it clamps. The step runs diagonally, so both
            // passes meet it.
            const double wave = 100 + 60 * std::sin(x * 0.21) * std::cos(y * 0.17);
            return wave + (x + y > 80 ? 60 : 0);
        });
        return picture;
    };
    // The large picture is shared among threads, in bands that do not divide its height.
    struct Case {
        std::uint32_t from_width, from_height, width, height;
    };
    // The order of the passes matters because the result of the first is rounded to 8 bits, so the
    // other order can give slightly different pixels. Cases that keep the width or the height
    // leave one axis to resize.
    const Case cases[] = {
        {97, 61, 40, 25},  {97, 61, 150, 100}, {97, 61, 30, 120}, // 30 × 120 goes across first
        {97, 61, 150, 20},                                        // and 150 × 20 down first
        {97, 61, 97, 30},  {97, 61, 13, 61},   {1000, 701, 300, 211}, {1000, 701, 1000, 233},
    };

    struct Filter {
        ResampleFilter ours;
        const char* theirs;
    };
    // The strings are the names ImageMagick's -filter option takes.
    const Filter filters[] = {{ResampleFilter::Triangle, "Triangle"},
                              {ResampleFilter::CatmullRom, "Catrom"},
                              {ResampleFilter::Lanczos3, "Lanczos"}};
    for (const Case& c : cases) {
        const Picture picture = pattern(c.from_width, c.from_height);
        const auto source = dir.write("in.pgm", write_pgm(picture));
        const std::uint32_t size[] = {c.width, c.height};
        for (const Filter& filter : filters) {
            SCOPED_TRACE(::testing::Message() << filter.theirs << " " << c.from_width << "x" << c.from_height << " to "
                                              << size[0] << "x" << size[1]);
            // The exclamation mark makes ImageMagick ignore the aspect ratio. Without it 97 × 61
            // would be fitted inside 30 × 120 and come out 30 × 19.
            const std::string geometry = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "!";
            const auto target = dir / "out.pgm";
            const std::string command = "convert '" + source.string() + "' -filter " + filter.theirs + " -resize " +
                                        geometry + " '" + target.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            const std::vector<std::uint8_t> expected = read_pgm(target, width, height);
            ASSERT_EQ(width, size[0]);
            ASSERT_EQ(height, size[1]);

            const Picture ours = resample(picture, size[0], size[1], filter.ours);
            const std::span<const std::uint8_t> got = ours.data<std::uint8_t>();
            // Also catches a file that could not be read, since read_pgm returns an empty vector
            // for it.
            ASSERT_EQ(got.size(), expected.size());
            int worst = 0;
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap and abs sees its true size.
            for (std::size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - expected[i]));
            // Theirs keeps 16 bits between the passes, ours 8: one level of rounding apart.
            EXPECT_LE(worst, 1);
        }
    }
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

TEST(AxisWeights, AWindowIsExactlyTheSliceOfTheWholeTable)
{
    // One enlargement, one reduction and one unchanged size.
    for (const auto& [in, out] : {std::pair{15u, 900u}, std::pair{4000u, 1200u}, std::pair{7u, 7u}}) {
        const AxisWeights whole = axis_weights(in, out, ResampleFilter::Lanczos3);
        // end is exclusive, so the window has five rows. For 7 to 7 it runs from 2 to 7 and so
        // finishes exactly at the end of the table.
        const std::uint32_t begin = out / 3, end = out / 3 + 5;
        const AxisWeights window = axis_weights(in, out, ResampleFilter::Lanczos3, begin, end);
        ASSERT_EQ(window.first.size(), 5U);
        // Both tables are indexed by stride below, so the rows line up only if the window keeps
        // the stride of the whole table.
        ASSERT_EQ(window.stride, whole.stride);
        // Row i of the whole table is row i - begin of the window. The values in first must be
        // equal without any shift: they still count from the start of the source axis.
        for (std::uint32_t i = begin; i < end; ++i) {
            EXPECT_EQ(window.first[i - begin], whole.first[i]) << in << "→" << out;
            EXPECT_EQ(window.count[i - begin], whole.count[i]);
            // Runs over the full stride, not just count entries, so slots behind the used weights
            // must agree too.
            for (std::uint32_t k = 0; k < whole.stride; ++k) {
                EXPECT_EQ(window.weights[(i - begin) * window.stride + k], whole.weights[i * whole.stride + k]);
                EXPECT_EQ(window.fixed[(i - begin) * window.stride + k], whole.fixed[i * whole.stride + k]);
            }
        }
    }
}

} // namespace
} // namespace ruvo
