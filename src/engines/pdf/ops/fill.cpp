// Form fields filled in, and text, pictures and shapes placed on the pages.

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "core/color.h"
#include "core/json_options.h"
#include "engines/pdf/forms/fill_pdf.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;
using namespace pdf_rules;
using pdf_reading::read_list;

constexpr std::array<std::string_view, 4> kShapeKinds{"rect", "ellipse", "line", "highlight"};

// Only the form of the JSON is read here; the ranges are tested later by check_text_box.
TextBox read_text_box(const json& value)
{
    const Fields fields(value, "struct TextBox");
    TextBox box;
    box.page = read_u64(fields.required("page"));
    box.x = read_f32(fields.required("x"));
    box.y = read_f32(fields.required("y"));
    box.text = read_text(fields.required("text"));
    // A missing size or colour keeps the value a fresh TextBox starts with, so the defaults are
    // set in the struct alone.
    box.size = fields.with_default("size", box.size, read_f32);
    box.color = fields.with_default("color", box.color, read_text);
    return box;
}

ImageBox read_image_box(const json& value)
{
    const Fields fields(value, "struct ImageBox");
    ImageBox box;
    box.page = read_u64(fields.required("page"));
    box.path = deserialize_path(fields.required("path"));
    box.x = read_f32(fields.required("x"));
    box.y = read_f32(fields.required("y"));
    // A picture is given by its width only; no height is read from the options.
    box.width = read_f32(fields.required("width"));
    return box;
}

ShapeBox read_shape_box(const json& value)
{
    const Fields fields(value, "struct ShapeBox");
    ShapeBox box;
    box.page = read_u64(fields.required("page"));
    box.kind = read_enum<ShapeKind>(fields.required("kind"), kShapeKinds, "enum ShapeKind");
    box.x = read_f32(fields.required("x"));
    box.y = read_f32(fields.required("y"));
    box.w = read_f32(fields.required("w"));
    box.h = read_f32(fields.required("h"));
    box.color = fields.with_default("color", box.color, read_text);
    box.stroke = fields.with_default("stroke", box.stroke, read_f32);
    box.filled = fields.with_default("filled", false, read_bool);
    return box;
}

std::map<std::string, std::string> read_values(const json& value)
{
    // Tested before the loop, because items() would also walk an array, with its indexes as field
    // names.
    if (!value.is_object()) invalid_type(value, "a map");
    std::map<std::string, std::string> values;
    for (const auto& [key, text] : value.items())
        values.emplace(key, read_text(text));
    return values;
}

// Each of the four parts may be absent and then stays empty. A spec with nothing in it is read
// without complaint and refused by FillOp::check.
FillSpec read_fill_spec(const json& value)
{
    const Fields fields(value, "struct FillSpec");
    FillSpec spec;
    if (const json* values = fields.optional("values")) spec.values = read_values(*values);
    if (const json* texts = fields.optional("texts")) spec.texts = read_list(*texts, read_text_box);
    if (const json* images = fields.optional("images")) spec.images = read_list(*images, read_image_box);
    if (const json* shapes = fields.optional("shapes")) spec.shapes = read_list(*shapes, read_shape_box);
    return spec;
}

void check_text_box(const TextBox& box)
{
    // Page 0 is refused here, but the document is not opened during the check, so page numbers are
    // not compared with its page count.
    if (box.page == 0 || is_blank(box.text) || longer_than(box.text, 1000))
        refuse("each text needs a page and 1-1000 characters");
    if (!is_fraction(box.x) || !is_fraction(box.y) || !within(box.size, 4.0F, 96.0F))
        refuse("text must be on the page, size 4-96");
    // The result is dropped: the call is made so that a colour parse_color rejects ends the check
    // before any work starts.
    parse_color(box.color);
}

void check_image_box(const ImageBox& box)
{
    // The width is a fraction too, from 0.01 to 1.0, so a picture of no width is refused.
    if (box.page == 0 || !is_fraction(box.x) || !is_fraction(box.y) || !within(box.width, 0.01F, 1.0F))
        refuse("each picture needs a page and a place on it");
    if (!names_existing_file(box.path)) refuse("a picture file is missing");
}

void check_shape_box(const ShapeBox& box)
{
    // Written as !(w >= 0) so that NaN is refused as well, which w < 0 would let through. A zero
    // width or height passes, as a level or upright line needs. The far corner is tested too: x
    // 0.7 with w 0.4 ends at 1.1, off the page, though x alone is fine.
    if (box.page == 0 || !is_fraction(box.x) || !is_fraction(box.y) || !(box.w >= 0.0F) || !(box.h >= 0.0F) ||
        !is_fraction(box.x + box.w) || !is_fraction(box.y + box.h))
        refuse("each shape must be on the page");
    if (!within(box.stroke, 0.25F, 20.0F)) refuse("line width must be 0.25-20 points");
    parse_color(box.color);
}

} // namespace

FillOp FillOp::read(const Fields& fields)
{
    return FillOp{read_fill_spec(fields.required("spec"))};
}

void FillOp::check() const
{
    if (spec.values.empty() && spec.texts.empty() && spec.images.empty() && spec.shapes.empty())
        refuse("fill in a field or add text, a picture or a shape");
    // The counts are limited before the single entries are looked at, so an oversized request is
    // refused without walking its lists.
    if (spec.values.size() > 2000 || spec.texts.size() > 500 || spec.images.size() > 100 || spec.shapes.size() > 500)
        refuse("too many changes in one go");
    for (const auto& [field, value] : spec.values) {
        // Only the length is limited, so an empty value is accepted; whether the field exists is
        // not asked here.
        if (longer_than(value, 5000)) refuse("a field value is too long");
    }
    // The first bad entry throws and ends the check, so with several faults the user hears of
    // texts before pictures and pictures before shapes.
    std::for_each(spec.texts.begin(), spec.texts.end(), check_text_box);
    std::for_each(spec.images.begin(), spec.images.end(), check_image_box);
    std::for_each(spec.shapes.begin(), spec.shapes.end(), check_shape_box);
}

PdfOutputs FillOp::run(const PdfRun& job) const
{
    // The lambda borrows the job and the spec by reference and writes to the path write_output
    // hands it, not to a name of its own.
    return {write_output(job, job.name("filled"), "pdf",
                         [&](const std::filesystem::path& temp) { fill_pdf(job.input(), temp, spec, job.stop); })};
}

} // namespace ruvo
