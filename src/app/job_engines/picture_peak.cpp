#include "app/job_engines/picture_peak.h"

#include <algorithm>
#include <limits>

#include "engines/image/load_image.h"
#include "engines/image/resize_plan.h"
#include "engines/image/watermark.h"

namespace ruvo
{

namespace
{

constexpr std::uint64_t kChannels = 4;

// The pipeline's pictures one after another: what the current one takes, and the most
// taken at any moment so far.
class Reckoning
{
  public:
    Reckoning(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes)
        : width_(width), height_(height), sample_bytes_(sample_bytes)
    {
        peak_ = picture_bytes();
    }

    std::uint64_t width() const { return width_; }
    std::uint64_t height() const { return height_; }
    std::uint64_t pixels() const { return width_ * height_; }
    std::uint64_t picture_bytes() const { return picture_bytes(width_, height_); }
    std::uint64_t picture_bytes(std::uint64_t width, std::uint64_t height) const
    {
        return width * height * kChannels * sample_bytes_;
    }
    std::uint64_t peak() const { return peak_; }

    // `extra` bytes held beside the current picture for a moment.
    void beside(std::uint64_t extra) { peak_ = std::max(peak_, picture_bytes() + extra); }
    // The current picture becomes one of the given size, made beside it with `extra`
    // bytes of working memory.
    void becomes(std::uint64_t width, std::uint64_t height, std::uint64_t extra = 0)
    {
        replace_with(width, height, sample_bytes_, extra);
    }
    // The same at 8 bits a sample.
    void becomes_eight_bit(std::uint64_t width, std::uint64_t height, std::uint64_t extra = 0)
    {
        replace_with(width, height, 1, extra);
    }

  private:
    std::uint64_t width_;
    std::uint64_t height_;
    std::uint64_t sample_bytes_;
    std::uint64_t peak_ = 0;

    void replace_with(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes, std::uint64_t extra)
    {
        beside(width * height * kChannels * sample_bytes + extra);
        width_ = width;
        height_ = height;
        sample_bytes_ = sample_bytes;
    }
};

bool has_ai_steps(const ImageOptions& options)
{
    return options.upscale || options.blur_faces || options.remove_background;
}

void reckon_resize(Reckoning& reckoning, const ImageOptions& options)
{
    const PictureSize size{static_cast<std::uint32_t>(reckoning.width()),
                           static_cast<std::uint32_t>(reckoning.height())};
    const ResizePlan plan = plan_resize(options.resize, size, options.format);
    PictureSize resampled = planned_size(plan, size);
    if (plan.kind == ResizePlan::Kind::Cover) resampled = cover_geometry(plan.box, size).scaled;
    if (resampled == size) return;
    // The resampler's half-done picture has the new size along one side: at most the larger.
    const std::uint64_t middle = std::max(reckoning.picture_bytes(resampled.width, reckoning.height()),
                                          reckoning.picture_bytes(reckoning.width(), resampled.height));
    reckoning.becomes(resampled.width, resampled.height, middle);
    const PictureSize cut = planned_size(plan, size);
    if (cut != resampled) reckoning.becomes(cut.width, cut.height);
}

void reckon_ai_steps(Reckoning& reckoning, const ImageOptions& options)
{
    if (!has_ai_steps(options)) return;
    // The networks read 8-bit copies of the picture (RGBA and RGB).
    const std::uint64_t copies = 2 * reckoning.pixels() * kChannels;
    if (options.upscale) {
        const std::uint64_t factor = *options.upscale;
        reckoning.becomes_eight_bit(reckoning.width() * factor, reckoning.height() * factor, copies);
    } else {
        reckoning.becomes_eight_bit(reckoning.width(), reckoning.height(), copies);
    }
}

} // namespace

std::uint64_t encoder_bytes_per_pixel(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Webp:
        return 10; // its YUV and alpha planes, and the lossless coding of the alpha plane
    case ImageFormat::Avif:
        return 20; // its YUV planes and the AV1 encoder's frames
    case ImageFormat::Jpg:
    case ImageFormat::Bmp:
    case ImageFormat::Pdf:
        return 6; // the picture flattened to RGB, and the file
    case ImageFormat::Tiff:
        return 6; // the uncompressed file and its copy on the way out
    case ImageFormat::Ico:
        return 4; // an RGBA copy (at most 256 pixels a side)
    case ImageFormat::Png:
        return 2; // the compressed file
    }
    return 20;
}

std::uint64_t picture_work_peak_bytes(const DeclaredSize& size, const ImageOptions& options,
                                      const std::optional<DeclaredSize>& logo)
{
    // Beyond the decoders' cap nothing is decoded; beyond this no product below overflows.
    constexpr std::uint64_t kSideLimit = std::uint64_t{1} << 24;
    if (size.width > kSideLimit || size.height > kSideLimit) return std::numeric_limits<std::uint64_t>::max();
    Reckoning reckoning(size.width, size.height, size.sample_bytes);
    if (size.sample_bytes > 1 && !format_keeps_deep_samples(options.format))
        reckoning.becomes_eight_bit(size.width, size.height);
    if (options.crop || options.rotate != 0 || options.flip_h || options.flip_v) {
        const bool quarter_turn = options.rotate == 90 || options.rotate == 270;
        reckoning.becomes(quarter_turn ? size.height : size.width, quarter_turn ? size.width : size.height);
    }
    reckon_resize(reckoning, options);
    reckon_ai_steps(reckoning, options);
    // The watermark is drawn on an 8-bit RGBA copy.
    if (options.watermark) reckoning.becomes_eight_bit(reckoning.width(), reckoning.height());
    const auto* logo_mark = options.watermark ? std::get_if<WatermarkImage>(&*options.watermark) : nullptr;
    if (logo_mark && logo) {
        if (logo->width > kSideLimit || logo->height > kSideLimit) return std::numeric_limits<std::uint64_t>::max();
        reckoning.beside(logo_mark_work_bytes(static_cast<std::uint32_t>(reckoning.width()),
                                              static_cast<std::uint32_t>(reckoning.height()), logo->width, logo->height,
                                              logo->sample_bytes, *logo_mark));
    }
    reckoning.beside(reckoning.pixels() * encoder_bytes_per_pixel(options.format));
    return reckoning.peak();
}

} // namespace ruvo
