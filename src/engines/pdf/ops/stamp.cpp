// Page numbers, a header and footer, a text watermark or a signature picture on every page.

#include "engines/pdf/ops/stamp.h"

#include <array>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;
using namespace pdf_rules;

constexpr std::array<std::string_view, 6> kNumberPositions{"topLeft",    "topCenter",    "topRight",
                                                           "bottomLeft", "bottomCenter", "bottomRight"};

PageNumbers read_page_numbers(const json& value)
{
    const Fields fields(value, "struct PageNumbers");
    PageNumbers numbers;
    if (const json* position = fields.optional("position"))
        numbers.position = read_enum<NumberPosition>(*position, kNumberPositions, "enum NumberPosition");
    numbers.format = fields.with_default("format", numbers.format, read_text);
    numbers.start = fields.with_default("start", numbers.start, read_u32);
    numbers.skip_first = fields.with_default("skipFirst", false, read_bool);
    return numbers;
}

TextWatermark read_watermark(const json& value)
{
    const Fields fields(value, "struct TextWatermark");
    TextWatermark watermark;
    watermark.text = read_text(fields.required("text"));
    watermark.opacity = fields.with_default("opacity", watermark.opacity, read_f32);
    return watermark;
}

Signature read_signature(const json& value)
{
    const Fields fields(value, "struct Signature");
    Signature signature;
    signature.image = deserialize_path(fields.required("image"));
    signature.page = fields.with_default("page", std::uint32_t{0}, read_u32);
    signature.x = read_f32(fields.required("x"));
    signature.y = read_f32(fields.required("y"));
    signature.width = fields.with_default("width", signature.width, read_f32);
    return signature;
}

StampSpec read_stamp_spec(const json& value)
{
    const Fields fields(value, "struct StampSpec");
    StampSpec spec;
    spec.page_numbers = fields.optional("pageNumbers", read_page_numbers);
    spec.header = fields.optional("header", read_text);
    spec.footer = fields.optional("footer", read_text);
    spec.watermark = fields.optional("watermark", read_watermark);
    spec.signature = fields.optional("signature", read_signature);
    return spec;
}

bool bad_header_text(const std::optional<std::string>& text)
{
    return text && (is_blank(*text) || longer_than(*text, 200));
}

} // namespace

StampOp StampOp::read(const Fields& fields)
{
    return StampOp{read_stamp_spec(fields.required("spec"))};
}

void StampOp::check() const
{
    if (!spec.page_numbers && !spec.header && !spec.footer && !spec.watermark && !spec.signature)
        refuse("choose what to add");
    if (spec.page_numbers &&
        (spec.page_numbers->format.find("{n}") == std::string::npos || longer_than(spec.page_numbers->format, 60)))
        refuse("the page number text must contain {n}");
    if (bad_header_text(spec.header) || bad_header_text(spec.footer))
        refuse("header and footer must be 1-200 characters");
    if (spec.watermark && (is_blank(spec.watermark->text) || longer_than(spec.watermark->text, 200) ||
                           !within(spec.watermark->opacity, 0.05F, 1.0F)))
        refuse("watermark text must be 1-200 characters, opacity 5-100%");
    if (spec.signature && (!is_fraction(spec.signature->x) || !is_fraction(spec.signature->y) ||
                           !within(spec.signature->width, 0.02F, 1.0F)))
        refuse("the signature must be on the page");
}

PdfOutputs StampOp::run(const PdfRun& job) const
{
    throw_not_available_after_temp_output(job, stamp_output_name(job.stem, spec), name);
}

std::string stamp_output_name(std::string_view stem, const StampSpec& spec)
{
    const char* suffix = spec.signature ? "signed" : spec.watermark && !spec.page_numbers ? "watermarked" : "numbered";
    return std::string(stem) + " (" + suffix + ")";
}

} // namespace ruvo
