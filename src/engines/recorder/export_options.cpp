/*
 * Turns the JSON of an export request into ExportOptions and refuses values out of range. Reading
 * comes first and settles shape, types and defaults; the range checks then run on the finished
 * struct, so a wrongly typed field is reported ahead of a broken rule. The checks go from the
 * empty segment list to the cards to the timeline parts, and the first failure ends the parse.
 */
#include "engines/recorder/export_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/error.h"
#include "core/json_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

constexpr std::array<std::string_view, 4> kExportFields{"segments", "quality", "intro", "outro"};
constexpr std::array<std::string_view, 4> kSegmentFields{"start", "end", "speed", "muted"};
constexpr std::array<std::string_view, 2> kCardFields{"text", "seconds"};

constexpr std::size_t kMaxCardCharacters = 200;
constexpr std::size_t kMaxCardLines = 4;
constexpr double kMinCardSeconds = 1;
constexpr double kMaxCardSeconds = 10;
constexpr double kMinPartSeconds = 0.05;
constexpr double kMinSpeed = 0.5;
constexpr double kMaxSpeed = 2;

Segment read_segment(const json& value)
{
    const Fields fields(value, "struct Segment", kSegmentFields, ArrayForm::range(2));
    return Segment{read_f64(fields.required("start")), read_f64(fields.required("end")),
                   fields.with_non_null_default("speed", 1.0, read_f64),
                   fields.with_non_null_default("muted", false, read_bool)};
}

TitleCard read_card(const json& value)
{
    const Fields fields(value, "struct TitleCard", kCardFields, ArrayForm::range(1));
    return TitleCard{read_text(fields.required("text")), fields.with_non_null_default("seconds", 3.0, read_f64)};
}

ExportOptions read_options(const json& value)
{
    const Fields fields(value, "struct ExportOptions", kExportFields, ArrayForm::range(1));
    ExportOptions options;
    for (const json& segment : read_array(fields.required("segments")))
        options.segments.push_back(read_segment(segment));
    options.quality = fields.with_non_null_default("quality", QualityLevel::Medium, read_quality_level);
    options.intro = fields.optional("intro", read_card);
    options.outro = fields.optional("outro", read_card);
    return options;
}

void check_card(const TitleCard& card)
{
    // The character limit counts decoded characters, so 200 two-byte letters (400 bytes) still
    // pass. Trimming serves the blank test alone: spaces around the text count towards the 200.
    if (trim_space(card.text).empty() || decode_utf8(card.text).size() > kMaxCardCharacters ||
        card_line_count(card.text) > kMaxCardLines)
        fail("a title card needs 1-200 characters on up to 4 lines");
    // Negating the whole range also refuses NaN, which fails both comparisons.
    if (!(card.seconds >= kMinCardSeconds && card.seconds <= kMaxCardSeconds)) fail("a title card lasts 1-10 seconds");
}

// No tolerance: a part from 0.1 to 0.15 is just too short in floating point.
bool part_is_valid(const Segment& part)
{
    // The finite tests are needed because an infinite end would pass the length test. A part from
    // 2 to 2.04 is refused, and so is one whose end lies before its start.
    return std::isfinite(part.start) && std::isfinite(part.end) && part.start >= 0 &&
           part.end - part.start >= kMinPartSeconds && part.speed >= kMinSpeed && part.speed <= kMaxSpeed;
}

} // namespace

std::size_t card_line_count(std::string_view text)
{
    // "a\nb\n" has two line feeds, so it counts 3 and drops to 2 below. Just one closing feed is
    // forgiven: "a\n\n" is 2 lines. Empty text counts as 1.
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (text.ends_with('\n')) --lines;
    return lines;
}

ExportOptions parse_export_options(const json& options)
{
    ExportOptions parsed = read_options(options);
    if (parsed.segments.empty()) fail("keep at least one part of the recording");
    for (const std::optional<TitleCard>& card : {parsed.intro, parsed.outro})
        if (card) check_card(*card);
    if (!std::all_of(parsed.segments.begin(), parsed.segments.end(), part_is_valid)) fail("a timeline part is invalid");
    return parsed;
}

} // namespace ruvo
