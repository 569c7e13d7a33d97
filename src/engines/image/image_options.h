#pragma once
// The options of an image job: what the interface sends with the tool `image`, and what
// the PDF toolkit builds for its picture operations. Every later step of the image
// engine relies on the ranges parse_image_options checks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

enum class ImageFormat { Jpg, Png, Webp, Avif, Bmp, Tiff, Ico, Pdf };
enum class PdfMode { PerImage, Combined };
enum class Fit { Stretch, Contain, Cover };
enum class WatermarkPosition { TopLeft, TopRight, BottomLeft, BottomRight, Center };

// The JSON name and the extension of the written file, from the format's row
// (image_formats.h).
std::string_view image_format_name(ImageFormat format);
std::string_view image_format_extension(ImageFormat format);

// How big the output should be; what each request does to a picture is plan_resize's.
struct ResizeNone {
};
struct ResizePercent {
    float percent = 100;
};
// An absent side is not limited.
struct ResizeMax {
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};
struct ResizeExact {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Fit fit = Fit::Stretch;
};
using Resize = std::variant<ResizeNone, ResizePercent, ResizeMax, ResizeExact>;

// The kept area as fractions of the oriented picture's width and height.
struct CropBox {
    float x = 0;
    float y = 0;
    float w = 1;
    float h = 1;
};

// `size` is a percentage of the picture's width; `opacity` a fraction from 0 to 1.
struct WatermarkText {
    std::string text;
    float size = 4;
    float opacity = 0.6F;
    WatermarkPosition position = WatermarkPosition::BottomRight;
    std::string color = "#ffffff";
};
// The picture is looked for only when the job runs: it may change between queueing and running.
struct WatermarkImage {
    std::filesystem::path path;
    float size = 20;
    float opacity = 0.6F;
    WatermarkPosition position = WatermarkPosition::BottomRight;
};
using Watermark = std::variant<WatermarkText, WatermarkImage>;

struct ImageOptions {
    ImageFormat format = ImageFormat::Png;
    std::uint8_t quality = 85;
    Resize resize = ResizeNone{};
    // Kept as sent (letter case and "#" included); parse_color reads it where it is used.
    std::string background = "#ffffff";
    PdfMode pdf_mode = PdfMode::PerImage;
    bool auto_orient = true;
    bool keep_metadata = false;
    std::optional<Watermark> watermark;
    std::optional<std::string> rename;
    std::optional<CropBox> crop;
    std::uint16_t rotate = 0;
    bool flip_h = false;
    bool flip_v = false;
    // The steps that run a network, run in the order upscale, faces, background (image_steps.cpp).
    bool blur_faces = false;
    std::optional<std::uint8_t> upscale;
    bool remove_background = false;
};

// Reads and checks the options. Throws EngineError::InvalidOptions with the reader's
// text for a malformed value, or with the message of the first rule that fails.
ImageOptions parse_image_options(const nlohmann::json& value);

// The structure only (types, names, defaults), without the value rules.
ImageOptions read_image_options(const nlohmann::json& value);
// The value rules in their fixed order; throws for the first that fails.
void validate_image_options(const ImageOptions& options);

// True when all inputs of a job go into one PDF, so the queue makes one job of them.
bool image_options_combine_inputs(const ImageOptions& options);

} // namespace ruvo
