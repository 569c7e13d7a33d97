// The structure of the image options: their keys, types and defaults. The value
// rules live in image_options_validate.cpp.

#include <array>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

#include "core/json_options.h"
#include "engines/image/image_formats.h"
#include "engines/image/image_options.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

// These lists follow the order of the enumerators in image_options.h, because read_enum is given
// no other link between a name and its value. Reordering one side alone would make a name select
// the wrong value.
constexpr std::array<std::string_view, 2> kPdfModes{"perImage", "combined"};
constexpr std::array<std::string_view, 3> kFits{"stretch", "contain", "cover"};
constexpr std::array<std::string_view, 5> kPositions{"topLeft", "topRight", "bottomLeft", "bottomRight", "center"};
// The position of a name is its case number in read_resize, so the two must change together.
constexpr std::array<std::string_view, 4> kResizeModes{"none", "percent", "max", "exact"};
// "text" must stay first: read_watermark takes position 0 as text and any other as a picture.
constexpr std::array<std::string_view, 2> kWatermarkKinds{"text", "image"};

// The keys of the records that may come as arrays, in declaration order, which is
// also the order of the positional form.
constexpr std::array<std::string_view, 16> kOptionKeys{
    "format", "quality", "resize", "background", "pdfMode", "autoOrient", "keepMetadata", "watermark",
    "rename", "crop",    "rotate", "flipH",      "flipV",   "blurFaces",  "upscale",      "removeBackground"};
constexpr std::array<std::string_view, 4> kCropKeys{"x", "y", "w", "h"};

ImageFormat read_format(const json& value)
{
    // The cast works because the names come from the format table, whose rows are checked at
    // compile time to stand in enum order: "webp" is at position 2, the value of
    // ImageFormat::Webp.
    return static_cast<ImageFormat>(read_variant(value, image_format_names(), "enum ImageFormat"));
}

PdfMode read_pdf_mode(const json& value)
{
    return read_enum<PdfMode>(value, kPdfModes, "enum PdfMode");
}

Fit read_fit(const json& value)
{
    return read_enum<Fit>(value, kFits, "enum Fit");
}

WatermarkPosition read_position(const json& value)
{
    return read_enum<WatermarkPosition>(value, kPositions, "enum WatermarkPosition");
}

// The "mode" key is read first and decides which other keys are asked for. Sizes and percentages
// are checked here for type alone.
Resize read_resize(const json& value)
{
    constexpr std::string_view kName = "internally tagged enum Resize";
    const Fields fields(value, kName);
    switch (read_variant(fields.required("mode"), kResizeModes, "variant identifier")) {
    case 0:
        return ResizeNone{};
    case 1:
        return ResizePercent{read_f32(fields.required("percent"))};
    case 2:
        // Either side may be absent, and this reader also accepts a request with neither.
        return ResizeMax{fields.optional("width", read_u32), fields.optional("height", read_u32)};
    // Stands for "exact", the fourth name. A mode added to kResizeModes without a case of its own
    // would be read as exact.
    default:
        return ResizeExact{read_u32(fields.required("width")), read_u32(fields.required("height")),
                           read_fit(fields.required("fit"))};
    }
}

CropBox read_crop(const json& value)
{
    // All four numbers are required although CropBox has defaults for them, so a partial crop is
    // refused instead of being filled up to the picture's edge.
    const Fields fields(value, "struct CropBox", kCropKeys, ArrayForm::leading());
    return CropBox{read_f32(fields.required("x")), read_f32(fields.required("y")), read_f32(fields.required("w")),
                   read_f32(fields.required("h"))};
}

// The size, opacity and corner that both kinds of mark have.
template <typename Mark> void read_mark_layout(const Fields& fields, Mark& mark)
{
    // The mark's own initial values serve as the defaults, which lets one template suit both
    // kinds: without a "size", a text mark gets 4 and a picture mark 20.
    mark.size = fields.with_non_null_default("size", mark.size, read_f32);
    mark.opacity = fields.with_non_null_default("opacity", mark.opacity, read_f32);
    mark.position = fields.with_non_null_default("position", mark.position, read_position);
}

Watermark read_watermark(const json& value)
{
    constexpr std::string_view kName = "internally tagged enum Watermark";
    const Fields fields(value, kName);
    // The kind must be known before anything else is read, since "text" and "color" belong to one
    // kind and "path" to the other.
    if (read_variant(fields.required("kind"), kWatermarkKinds, "variant identifier") == 0) {
        WatermarkText mark;
        mark.text = read_text(fields.required("text"));
        read_mark_layout(fields, mark);
        mark.color = fields.with_non_null_default("color", mark.color, read_text);
        return mark;
    }
    WatermarkImage mark;
    mark.path = deserialize_path(fields.required("path"));
    read_mark_layout(fields, mark);
    return mark;
}

} // namespace

ImageOptions read_image_options(const json& value)
{
    const Fields fields(value, "struct ImageOptions", kOptionKeys, ArrayForm::leading());
    // Starts from the defaults declared in ImageOptions, and each read below passes the current
    // member as its fallback, so a default is changed in the struct alone. Just "format" is
    // required: given nothing else, the result has quality 85, no resize and a "#ffffff"
    // background.
    ImageOptions options;
    options.format = read_format(fields.required("format"));
    options.quality = fields.with_non_null_default("quality", options.quality, read_u8);
    options.resize = fields.with_non_null_default("resize", options.resize, read_resize);
    options.background = fields.with_non_null_default("background", options.background, read_text);
    options.pdf_mode = fields.with_non_null_default("pdfMode", options.pdf_mode, read_pdf_mode);
    options.auto_orient = fields.with_non_null_default("autoOrient", options.auto_orient, read_bool);
    options.keep_metadata = fields.with_non_null_default("keepMetadata", options.keep_metadata, read_bool);
    // Watermark, rename, crop and upscale have no default value; absence itself means the step is
    // not wanted.
    options.watermark = fields.optional("watermark", read_watermark);
    options.rename = fields.optional("rename", read_text);
    options.crop = fields.optional("crop", read_crop);
    // Any 16-bit number gets through here; which angles are allowed is left to
    // validate_image_options.
    options.rotate = fields.with_non_null_default("rotate", options.rotate, read_u16);
    options.flip_h = fields.with_non_null_default("flipH", options.flip_h, read_bool);
    options.flip_v = fields.with_non_null_default("flipV", options.flip_v, read_bool);
    options.blur_faces = fields.with_non_null_default("blurFaces", options.blur_faces, read_bool);
    options.upscale = fields.optional("upscale", read_u8);
    options.remove_background = fields.with_non_null_default("removeBackground", options.remove_background, read_bool);
    return options;
}

ImageOptions parse_image_options(const json& value)
{
    // Structure comes first because the value rules work on a complete ImageOptions. A caller of
    // read_image_options alone gets values whose ranges have not been checked.
    ImageOptions options = read_image_options(value);
    validate_image_options(options);
    return options;
}

bool image_options_combine_inputs(const ImageOptions& options)
{
    // Both conditions count: "combined" sent with png still leaves one job per picture, as the PDF
    // mode has no meaning for other formats.
    return options.format == ImageFormat::Pdf && options.pdf_mode == PdfMode::Combined;
}

} // namespace ruvo
