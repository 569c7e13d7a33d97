// The structure of the options: which keys each operation reads, their types
// and their defaults. The value rules live in pdf_options_validate.cpp.

#include <array>

#include <nlohmann/json.hpp>

#include "core/json_options.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

// In the order of PdfOp: pdf_op_name uses the enumerator's number as the index, and
// read_pdf_options looks "op" up in the same table. A new operation needs the same place in both.
constexpr std::array<std::string_view, 22> kOpNames{
    "merge",     "split",  "compress", "pages",   "toImages", "fromImages", "protect", "unlock",
    "fill",      "stamp",  "toOffice", "redact",  "repair",   "crop",       "toSheet", "summarize",
    "translate", "toPdfa", "toSlides", "compare", "scan",     "ocr"};
// The places are the case numbers in read_split_mode, so a change of order here must be made there
// too.
constexpr std::array<std::string_view, 3> kSplitKinds{"every", "everyN", "ranges"};
constexpr std::array<std::string_view, 2> kPageImageFormats{"png", "jpg"};
constexpr std::array<std::string_view, 2> kSummaryLengths{"short", "detailed"};
constexpr std::array<std::string_view, 2> kOcrLanguages{"eng", "amh"};
// In the order NumberPosition declares its enumerators. read_enum gets only the type and this
// table, so nothing else ties a name to its value; the same holds for the summary lengths and
// shape kinds.
constexpr std::array<std::string_view, 6> kNumberPositions{"topLeft",    "topCenter",    "topRight",
                                                           "bottomLeft", "bottomCenter", "bottomRight"};
constexpr std::array<std::string_view, 4> kShapeKinds{"rect", "ellipse", "line", "highlight"};

// The element type follows from what the reader returns. Order and duplicates are kept, an empty
// array gives an empty list, and an item whose reader throws ends the whole read.
template <typename Read> auto read_list(const json& value, Read read)
{
    std::vector<decltype(read(value))> items;
    for (const json& item : read_array(value))
        items.push_back(read(item));
    return items;
}

QualityLevel read_quality_level(const json& value)
{
    // Tested first because get_ref on anything but a string throws the JSON library's own type
    // error instead of the one raised by invalid_type.
    if (!value.is_string()) invalid_type(value, "enum QualityLevel");
    return parse_quality_level(value.get_ref<const std::string&>());
}

// Binds the table and type name, so that read_list can call it with the value alone.
OcrLanguage read_ocr_language(const json& value)
{
    return read_enum<OcrLanguage>(value, kOcrLanguages, "enum OcrLanguage");
}

SplitMode read_split_mode(const json& value)
{
    const Fields fields(value, "internally tagged enum SplitMode");
    switch (read_variant(fields.required("kind"), kSplitKinds, "variant identifier")) {
    case 0:
        return SplitEvery{};
    case 1:
        // A zero n is not refused at this point; split_groups also tests for it before it makes
        // blocks.
        return SplitEveryN{read_u32(fields.required("n"))};
    // Only "ranges" is left for the default. Its text is kept as typed, since split_groups can
    // check it only once the page count is known.
    default:
        return SplitRanges{read_text(fields.required("ranges"))};
    }
}

PageEdit read_page_edit(const json& value)
{
    const Fields fields(value, "struct PageEdit");
    PageEdit edit;
    edit.page = read_u32(fields.required("page"));
    edit.rotate = fields.with_default("rotate", std::uint16_t{0}, read_u16);
    return edit;
}

PageNumbers read_page_numbers(const json& value)
{
    const Fields fields(value, "struct PageNumbers");
    PageNumbers numbers;
    // Read by hand because read_enum needs the name table as well as the value. Without the key,
    // the struct's own BottomCenter stays.
    if (const json* position = fields.optional("position"))
        numbers.position = read_enum<NumberPosition>(*position, kNumberPositions, "enum NumberPosition");
    // The fallbacks are the values the new struct already holds, so the initialisers in the header
    // are the one place to change them: no format key gives "{n}", no start gives 1.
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
    // Without the key the page is 0, which means the last page. The boxes of a fill have no such
    // default and must name their page.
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
    // Each part is optional by itself and stays empty without its key, so an object with none of
    // the five still reads as a StampSpec.
    spec.page_numbers = fields.optional("pageNumbers", read_page_numbers);
    spec.header = fields.optional("header", read_text);
    spec.footer = fields.optional("footer", read_text);
    spec.watermark = fields.optional("watermark", read_watermark);
    spec.signature = fields.optional("signature", read_signature);
    return spec;
}

TextBox read_text_box(const json& value)
{
    const Fields fields(value, "struct TextBox");
    TextBox box;
    box.page = read_u64(fields.required("page"));
    box.x = read_f32(fields.required("x"));
    box.y = read_f32(fields.required("y"));
    box.text = read_text(fields.required("text"));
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
    // Required here, while a signature's width falls back to 0.25.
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
    // items() also walks arrays, with the index as the key, so without this test ["a"] would be
    // read as a field named "0" with the value "a".
    if (!value.is_object()) invalid_type(value, "a map");
    std::map<std::string, std::string> values;
    for (const auto& [key, text] : value.items())
        values.emplace(key, read_text(text));
    return values;
}

FillSpec read_fill_spec(const json& value)
{
    const Fields fields(value, "struct FillSpec");
    FillSpec spec;
    // A missing key leaves its container empty, so a spec may carry only texts, for example.
    if (const json* values = fields.optional("values")) spec.values = read_values(*values);
    if (const json* texts = fields.optional("texts")) spec.texts = read_list(*texts, read_text_box);
    if (const json* images = fields.optional("images")) spec.images = read_list(*images, read_image_box);
    if (const json* shapes = fields.optional("shapes")) spec.shapes = read_list(*shapes, read_shape_box);
    return spec;
}

std::array<float, 4> read_margins(const json& value)
{
    const json::array_t& items = read_array(value);
    // The length is checked before the items are indexed, because operator[] on the array does no
    // bounds check. Three items fail with "invalid length 3, expected an array of length 4".
    if (items.size() != 4) fail("invalid length " + std::to_string(items.size()) + ", expected an array of length 4");
    return {read_f32(items[0]), read_f32(items[1]), read_f32(items[2]), read_f32(items[3])};
}

// Each case reads only the keys of its own operation. The braces fill members by position, so the
// order of members in the header matters here. They are also evaluated left to right: when several
// required keys are missing, the first one listed is the one reported.
PdfOptions read_operation(PdfOp op, const Fields& fields)
{
    switch (op) {
    case PdfOp::Merge:
        return MergeOp{};
    case PdfOp::Split:
        return SplitOp{read_split_mode(fields.required("mode"))};
    case PdfOp::Compress:
        return CompressOp{read_quality_level(fields.required("level")), fields.optional("dpi", read_u32)};
    case PdfOp::Pages:
        return PagesOp{read_list(fields.required("pages"), read_page_edit)};
    case PdfOp::ToImages:
        // part and parts are not read from the options; they keep 0 and 1, a single share that
        // holds all the pages.
        return ToImagesOp{
            read_enum<PageImageFormat>(fields.required("format"), kPageImageFormats, "enum PageImageFormat"),
            read_u32(fields.required("dpi"))};
    case PdfOp::FromImages:
        return FromImagesOp{};
    case PdfOp::Protect:
        return ProtectOp{read_text(fields.required("password"))};
    case PdfOp::Unlock:
        return UnlockOp{read_text(fields.required("password"))};
    case PdfOp::Fill:
        return FillOp{read_fill_spec(fields.required("spec"))};
    case PdfOp::Stamp:
        return StampOp{read_stamp_spec(fields.required("spec"))};
    case PdfOp::ToOffice:
        // toOffice and toSheet share read_doc_format and differ only in the default, docx or xlsx,
        // so this step does not tell which formats suit which operation.
        return ToOfficeOp{fields.with_default("format", DocFormat::docx, read_doc_format),
                          fields.optional("libreofficePath", deserialize_path)};
    case PdfOp::Redact:
        return RedactOp{read_list(fields.required("terms"), read_text)};
    case PdfOp::Repair:
        return RepairOp{};
    case PdfOp::Crop:
        return CropOp{read_margins(fields.required("margins"))};
    case PdfOp::ToSheet:
        return ToSheetOp{fields.with_default("format", DocFormat::xlsx, read_doc_format)};
    case PdfOp::Summarize:
        // The lambda adapts read_enum, which needs three arguments, to a reader that takes only
        // the value.
        return SummarizeOp{fields.with_default("length", SummaryLength::Short, [](const json& value) {
            return read_enum<SummaryLength>(value, kSummaryLengths, "enum SummaryLength");
        })};
    case PdfOp::Translate:
        return TranslateOp{read_text(fields.required("to"))};
    case PdfOp::ToPdfa:
        return ToPdfaOp{};
    case PdfOp::ToSlides:
        return ToSlidesOp{};
    case PdfOp::Compare:
        return CompareOp{};
    case PdfOp::Scan:
        return ScanOp{read_list(fields.required("languages"), read_ocr_language)};
    case PdfOp::Ocr:
        return OcrOp{read_list(fields.required("languages"), read_ocr_language),
                     fields.with_default("alsoText", false, read_bool)};
    }
    // Every case above returns, so this is reached only by a PdfOp that has no case.
    fail("unknown operation");
}

} // namespace

std::string_view pdf_op_name(PdfOp op)
{
    // at() throws std::out_of_range for a value past the table instead of reading beyond it.
    return kOpNames.at(static_cast<std::size_t>(op));
}

PdfOptions read_pdf_options(const json& value)
{
    // Options given as an array by position are not accepted: the interface always sends objects.
    const Fields fields(value, "internally tagged enum PdfOptions");
    // The operation's settings sit beside "op" in the same object, so the same fields are passed
    // on: {"op": "crop", "margins": [5, 0, 5, 0]} reads its margins from there.
    const auto op = read_enum<PdfOp>(fields.required("op"), kOpNames, "variant identifier");
    return read_operation(op, fields);
}

bool pdf_options_combine_inputs(const PdfOptions& options)
{
    // An operation not listed falls to the default and gets one job per file, so a new one that
    // combines its inputs has to be added here.
    switch (pdf_op(options)) {
    case PdfOp::Merge:
    case PdfOp::FromImages:
    case PdfOp::Compare:
    case PdfOp::Scan:
        return true;
    default:
        return false;
    }
}

std::optional<std::string_view> pdf_options_model(const PdfOptions& options)
{
    const PdfOp op = pdf_op(options);
    // The view points at a string literal, so it stays valid after the options are gone.
    // pdf_job_engine passes the name to parse_model_id to fill the job's plan.
    if (op == PdfOp::Summarize || op == PdfOp::Translate) return "assistant";
    return std::nullopt;
}

} // namespace ruvo
