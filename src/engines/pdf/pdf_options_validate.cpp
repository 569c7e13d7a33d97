// The value rules of every operation, checked in a fixed order so that the user
// always hears about the same first problem.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/color.h"
#include "engines/pdf/pdf_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Matched whole and case-sensitively against TranslateOp's target, so "french" is refused. Keep
// the size equal to the number of names: one name too many does not compile, and a larger size
// leaves empty entries that an empty target would match.
constexpr std::array<std::string_view, 20> kTranslationLanguages{
    "Amharic", "Arabic",     "Chinese", "Dutch",    "English",   "French",    "German",
    "Hindi",   "Indonesian", "Italian", "Japanese", "Korean",    "Polish",    "Portuguese",
    "Russian", "Spanish",    "Swahili", "Turkish",  "Ukrainian", "Vietnamese"};

// Leaves by exception, so the first rule that fails is the one reported and the rules after it
// never run.
[[noreturn]] void refuse(std::string_view message)
{
    throw EngineError::invalid_options(std::string(message));
}

bool is_blank(std::string_view text)
{
    return trim_space(text).empty();
}

// Limits are in characters as the user sees them, not bytes.
std::size_t char_count(std::string_view text)
{
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continuation bytes
    // have: "é" is C3 A9, where C3 counts and A9 does not, so it is one character. A combining
    // mark counts as a character of its own.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool longer_than(std::string_view text, std::size_t limit)
{
    return char_count(text) > limit;
}

// Both ends included; NaN and infinities are never inside.
bool within(float value, float low, float high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

bool is_fraction(float value)
{
    return within(value, 0.0F, 1.0F);
}

bool names_existing_file(const std::filesystem::path& path)
{
    struct stat info {
    };
    // stat follows symbolic links, so a link to a regular file passes. A folder fails, and so does
    // a path that stat cannot read for whatever reason.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void check(const SplitOp& split)
{
    // get_if answers null for a mode of another kind, so each rule applies to its own mode only.
    // The ranges are tested here for being blank, not for their syntax.
    if (const auto* every_n = std::get_if<SplitEveryN>(&split.mode); every_n && every_n->n == 0)
        refuse("pages per file must be at least 1");
    if (const auto* ranges = std::get_if<SplitRanges>(&split.mode); ranges && is_blank(ranges->ranges))
        refuse("enter page ranges");
}

void check(const CompressOp& compress)
{
    // An unset resolution passes; 50 and 300 themselves are allowed.
    if (compress.dpi && (*compress.dpi < 50 || *compress.dpi > 300)) refuse("image resolution must be 50-300 DPI");
}

void check(const PagesOp& pages)
{
    if (pages.pages.empty()) refuse("keep at least one page");
    for (const PageEdit& edit : pages.pages) {
        // Pages count from 1, so 0 is refused. A rotation of 360 is a multiple of 90 and is
        // stopped by the 359 limit instead. Whether the page exists is not known here, as no PDF
        // is opened.
        if (edit.page == 0 || edit.rotate > 359 || edit.rotate % 90 != 0) refuse("invalid page edit");
    }
}

void check(const ToImagesOp& to_images)
{
    if (to_images.dpi < 36 || to_images.dpi > 600) refuse("DPI must be between 36 and 600");
}

bool has_line_break(std::string_view text)
{
    return text.find_first_of("\n\r") != std::string_view::npos;
}

void check(const ProtectOp& protect)
{
    // Tested for empty, not blank: a password made of spaces is accepted.
    if (protect.password.empty()) refuse("enter a password");
    if (has_line_break(protect.password)) refuse("passwords cannot contain line breaks");
}

void check(const UnlockOp& unlock)
{
    // Unlike for ProtectOp, an empty password passes here.
    if (has_line_break(unlock.password)) refuse("passwords cannot contain line breaks");
}

void check_text_box(const TextBox& box)
{
    if (box.page == 0 || is_blank(box.text) || longer_than(box.text, 1000))
        refuse("each text needs a page and 1-1000 characters");
    if (!is_fraction(box.x) || !is_fraction(box.y) || !within(box.size, 4.0F, 96.0F))
        refuse("text must be on the page, size 4-96");
    // The parsed colour is dropped, so this call can only matter through an error it throws.
    parse_color(box.color);
}

void check_image_box(const ImageBox& box)
{
    if (box.page == 0 || !is_fraction(box.x) || !is_fraction(box.y) || !within(box.width, 0.01F, 1.0F))
        refuse("each picture needs a page and a place on it");
    // Comes last, so the disk is touched only for a box whose numbers have passed.
    if (!names_existing_file(box.path)) refuse("a picture file is missing");
}

void check_shape_box(const ShapeBox& box)
{
    // The sizes need their own sign test: x 0.5 with w -0.25 ends at 0.25, which the sum alone
    // would accept. The sum catches a shape that runs off the page: x 0.75 with w 0.5 ends at
    // 1.25. Written as !(w >= 0), the test also refuses NaN, which w < 0 would let through.
    if (box.page == 0 || !is_fraction(box.x) || !is_fraction(box.y) || !(box.w >= 0.0F) || !(box.h >= 0.0F) ||
        !is_fraction(box.x + box.w) || !is_fraction(box.y + box.h))
        refuse("each shape must be on the page");
    if (!within(box.stroke, 0.25F, 20.0F)) refuse("line width must be 0.25-20 points");
    parse_color(box.color);
}

void check(const FillOp& fill)
{
    const FillSpec& spec = fill.spec;
    if (spec.values.empty() && spec.texts.empty() && spec.images.empty() && spec.shapes.empty())
        refuse("fill in a field or add text, a picture or a shape");
    // The counts are limited before the loops below look at single entries, so an oversized
    // request is refused without walking it.
    if (spec.values.size() > 2000 || spec.texts.size() > 500 || spec.images.size() > 100 || spec.shapes.size() > 500)
        refuse("too many changes in one go");
    for (const auto& [name, value] : spec.values) {
        if (longer_than(value, 5000)) refuse("a field value is too long");
    }
    std::for_each(spec.texts.begin(), spec.texts.end(), check_text_box);
    std::for_each(spec.images.begin(), spec.images.end(), check_image_box);
    std::for_each(spec.shapes.begin(), spec.shapes.end(), check_shape_box);
}

bool bad_header_text(const std::optional<std::string>& text)
{
    // An unset text is fine; one that is set but blank is not.
    return text && (is_blank(*text) || longer_than(*text, 200));
}

void check(const StampOp& stamp)
{
    const StampSpec& spec = stamp.spec;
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

void check(const ToOfficeOp& to_office)
{
    switch (to_office.format) {
    case DocFormat::docx:
    case DocFormat::odt:
    case DocFormat::md:
    case DocFormat::rtf:
    case DocFormat::txt:
        return;
    // Any format not listed above lands here, so a new DocFormat is refused until it gets a case.
    default:
        refuse("choose Word, ODT, RTF, Markdown or text");
    }
}

void check(const RedactOp& redact)
{
    // all_of is true for an empty list, so no terms and only blank terms are refused alike. A
    // blank term beside a real one passes this test.
    if (std::all_of(redact.terms.begin(), redact.terms.end(), is_blank)) refuse("enter the words to black out");
    if (redact.terms.size() > 50 ||
        std::any_of(redact.terms.begin(), redact.terms.end(), [](const std::string& t) { return longer_than(t, 100); }))
        refuse("up to 50 words or phrases, 100 characters each");
}

void check(const CropOp& crop)
{
    // The binding fixes the order of the four margins as top, right, bottom, left, in percent of
    // the page.
    const auto& [top, right, bottom, left] = crop.margins;
    for (const float margin : crop.margins) {
        if (!within(margin, 0.0F, 45.0F)) refuse("each margin must be 0 to 45%");
    }
    // With each margin at most 45, the limit is met when both opposite margins are at their
    // maximum: 45 and 45 are refused, 45 and 44 pass.
    if (top + bottom >= 90.0F || right + left >= 90.0F) refuse("the margins would leave nothing of the page");
}

void check(const ToSheetOp& to_sheet)
{
    if (to_sheet.format != DocFormat::xlsx && to_sheet.format != DocFormat::ods && to_sheet.format != DocFormat::csv)
        refuse("choose Excel, ODS or CSV");
}

void check(const TranslateOp& translate)
{
    if (std::find(kTranslationLanguages.begin(), kTranslationLanguages.end(), translate.to) ==
        kTranslationLanguages.end())
        refuse("choose a language from the list");
}

void check(const ScanOp& scan)
{
    if (scan.languages.empty()) refuse("choose at least one OCR language");
}

void check(const OcrOp& ocr)
{
    if (ocr.languages.empty()) refuse("choose at least one OCR language");
}

// Operations without value rules.
template <typename Op> void check(const Op&) {}

} // namespace

void validate_pdf_options(const PdfOptions& options)
{
    // Overload resolution prefers the check written for the operation's own type and falls back to
    // the empty template. A new operation without its own check therefore compiles and passes
    // unchecked; its overload must stand above this function.
    std::visit([](const auto& op) { check(op); }, options);
}

PdfOptions parse_pdf_options(const nlohmann::json& value)
{
    // Errors in reading the JSON come before any value rule; options that are returned have passed
    // both steps.
    PdfOptions options = read_pdf_options(value);
    validate_pdf_options(options);
    return options;
}

} // namespace ruvo
