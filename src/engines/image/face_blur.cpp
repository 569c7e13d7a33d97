// Face blurring: one detector run on a 320 × 240 copy of the picture, then a Gaussian blur
// of each kept face's padded region, the region blurred as a picture of its own.
#include "engines/image/face_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/error.h"
#include "picture/convert.h"
#include "picture/transform/gaussian.h"
#include "picture/transform/resample.h"

namespace ruvo
{

namespace
{

constexpr float kMargin = 0.15F;
constexpr float kBlurFactor = 0.125F;
constexpr float kBlurFloor = 6.0F;

// A float as a pixel coordinate: truncated toward zero, saturating at 0 and at the
// largest u32, a NaN counting as 0.
std::uint32_t to_u32(float value)
{
    if (!(value > 0.0F)) return 0;
    if (value >= 4294967296.0F) return 4294967295U;
    return static_cast<std::uint32_t>(value);
}

// The planar detector input: red, then green, then blue, each (value − 127) / 128.
std::vector<float> detector_input(const Picture& picture, InputShape shape)
{
    const Picture rgb = resample(convert_picture(picture, PixelLayout::Rgb8), static_cast<std::uint32_t>(shape.width),
                                 static_cast<std::uint32_t>(shape.height), ResampleFilter::Triangle);
    const std::size_t plane = static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height);
    std::vector<float> input(shape.values());
    const std::span<const std::uint8_t> samples = rgb.data<std::uint8_t>();
    for (std::size_t i = 0; i < plane; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            input[c * plane + i] = (static_cast<float>(samples[i * 3 + c]) - 127.0F) * 0.0078125F;
    }
    return input;
}

std::vector<FaceBox> detect_faces(FaceDetector& detector, const Picture& picture)
{
    const InputShape shape = detector.model.input_shape();
    std::vector<FloatTensor> outputs = detector.model.run(detector_input(picture, shape));
    if (outputs.size() < 2) throw EngineError::message(std::string(kFaceBlurFailed) + "unexpected model output");
    return decode_faces(detector.priors, outputs[0].values, outputs[1].values);
}

void blur_region(Picture& rgba, const FaceRegion& region)
{
    const std::uint32_t width = region.x1 - region.x0;
    const std::uint32_t height = region.y1 - region.y0;
    const std::size_t row_bytes = std::size_t{width} * 4;
    Picture cut = Picture::blank(width, height, PixelLayout::Rgba8);
    for (std::uint32_t y = 0; y < height; ++y)
        std::ranges::copy(rgba.row<std::uint8_t>(region.y0 + y).subspan(std::size_t{region.x0} * 4, row_bytes),
                          cut.row<std::uint8_t>(y).begin());
    const Picture blurred = gaussian_blur(cut, face_blur_sigma(width, height));
    for (std::uint32_t y = 0; y < height; ++y)
        std::ranges::copy(blurred.row<std::uint8_t>(y),
                          rgba.row<std::uint8_t>(region.y0 + y).subspan(std::size_t{region.x0} * 4).begin());
}

} // namespace

std::optional<FaceRegion> face_region(const FaceBox& box, std::uint32_t width, std::uint32_t height)
{
    const auto wf = static_cast<float>(width);
    const auto hf = static_cast<float>(height);
    // fmax and fmin pass a NaN over, as the coordinates' definition expects.
    const float pad = kMargin * std::fmax(box.right - box.left, box.bottom - box.top);
    const std::uint32_t x0 = to_u32(std::fmax(wf * (box.left - pad), 0.0F));
    const std::uint32_t y0 = to_u32(std::fmax(hf * (box.top - pad), 0.0F));
    const std::uint32_t x1 = to_u32(std::fmin(wf * (box.right + pad), wf));
    const std::uint32_t y1 = to_u32(std::fmin(hf * (box.bottom + pad), hf));
    // In 64 bits: a start saturated at the largest u32 must not wrap to 0 when stepped past.
    if (!(x1 > std::uint64_t{x0} + 1 && y1 > std::uint64_t{y0} + 1)) return std::nullopt;
    // x1 and y1 never pass the picture's edge, so a region that passed the test lies inside it.
    return FaceRegion{x0, y0, x1, y1};
}

float face_blur_sigma(std::uint32_t width, std::uint32_t height)
{
    return std::max(kBlurFactor * static_cast<float>(std::max(width, height)), kBlurFloor);
}

Picture blur_faces(FaceDetector& detector, Picture picture)
{
    const std::vector<FaceBox> faces = detect_faces(detector, picture);
    if (faces.empty()) return picture;
    Picture rgba = into_layout(std::move(picture), PixelLayout::Rgba8);
    for (const FaceBox& face : faces) {
        if (const auto region = face_region(face, rgba.width, rgba.height)) blur_region(rgba, *region);
    }
    return rgba;
}

} // namespace ruvo
