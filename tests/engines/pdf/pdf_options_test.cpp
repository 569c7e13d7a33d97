/*
 * Covers the path from a job's JSON options to one alternative of the PdfOptions variant, and what
 * each alternative tells the job queue about itself. The first tests turn success or failure into
 * one string through options_error, so tables of cases can compare the exact wording. Nearly
 * everything goes through parse_pdf_options, which both reads and applies the rules;
 * read_pdf_options reads without refusing what the rules would. The trait tests build their list
 * from the variant itself, so a new operation joins them without being named, though one that
 * shares pages also needs a row of sample options. The last tests cover the small helpers for
 * colors and OCR languages.
 */
#include "engines/pdf/pdf_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/color.h"
#include "core/error.h"
#include "core/model_catalogue.h"
#include "engines/pdf/ops/page_shares.h"
#include "engines/pdf/ops/reading.h"
#include "engines/programs/tesseract.h"
#include "jobs/engine.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::ScratchDir;

// The error text the user would see, or "" when the options pass.
std::string options_error(const json& value)
{
    // The parsed value is dropped, since what counts here is whether parsing throws. A wrong error
    // kind marks the test as failed but still returns the text, so the caller's comparison runs
    // too. An exception of another type is not caught here and ends the calling test.
    try {
        parse_pdf_options(value);
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions);
        return error.what();
    }
    return "";
}

// Without this overload a string literal would convert to a JSON string value instead of being
// parsed as a document. Malformed text throws from json::parse before the other overload is
// entered, so it never appears as an options error.
std::string options_error(const char* text)
{
    return options_error(json::parse(text));
}

// Both members point at string literals, so a table of cases owns no memory and needs no cleanup.
struct Case {
    const char* options;
    const char* error; // after "Invalid options: "; "" when the options pass
};

// A failing row prints its options and the loop goes on, so one run shows every row that differs.
void expect_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The prefix goes only on rows that expect an error: "missing field `op`" becomes "Invalid
        // options: missing field `op`". A row with "" stays empty, which is what options_error
        // returns when the options pass.
        const std::string expected = *c.error ? std::string("Invalid options: ") + c.error : "";
        EXPECT_EQ(options_error(c.options), expected) << c.options;
    }
}

// These faults concern the shape of the JSON: a missing key, a wrong type, an unknown name or a
// number that does not fit its field. The whole message is compared, including the order in which
// the accepted names are listed, so adding an operation or a format means updating the text here.
TEST(ReadPdfOptions, StructureFaultsUseTheReadersWording)
{
    // A number's type follows how it is written, not its value: 2.0 is refused for an integer
    // field although it is whole. An integer outside the field's range is an invalid value rather
    // than an invalid type: -90 for an unsigned field, or 4294967296, which is one more than a u32
    // can hold.
    expect_cases({
        {R"({})", "missing field `op`"},
        {R"(null)", "invalid type: null, expected internally tagged enum PdfOptions"},
        {R"(["merge"])", "invalid type: sequence, expected internally tagged enum PdfOptions"},
        {R"({"op": 3})", "invalid type: integer `3`, expected variant identifier"},
        {R"({"op": "Merge"})",
         "unknown variant `Merge`, expected one of `merge`, `split`, `compress`, `pages`, `toImages`, `fromImages`, "
         "`protect`, `unlock`, `fill`, `stamp`, `toOffice`, `redact`, `repair`, `crop`, `toSheet`, `summarize`, "
         "`translate`, `toPdfa`, `toSlides`, `compare`, `scan`, `ocr`"},
        {R"({"op": "split"})", "missing field `mode`"},
        {R"({"op": "split", "mode": {"kind": "everyN"}})", "missing field `n`"},
        {R"({"op": "split", "mode": "every"})",
         "invalid type: string \"every\", expected internally tagged enum SplitMode"},
        {R"({"op": "compress", "level": "medium", "dpi": 150.5})",
         "invalid type: floating point `150.5`, expected u32"},
        {R"({"op": "compress", "level": "medium", "dpi": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"op": "compress", "level": "max"})", "unknown variant `max`, expected one of `high`, `medium`, `low`"},
        {R"({"op": "pages", "pages": [{"page": 2, "rotate": -90}]})", "invalid value: integer `-90`, expected u16"},
        {R"({"op": "pages", "pages": [{"page": 4294967296}]})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"op": "pages", "pages": {"page": 1}})", "invalid type: map, expected a sequence"},
        {R"({"op": "crop", "margins": [5, 5, 5]})", "invalid length 3, expected an array of length 4"},
        {R"({"op": "crop", "margins": [5, "5", 5, 5]})", "invalid type: string \"5\", expected f32"},
        {R"({"op": "fill", "spec": {"values": {"a": true}}})", "invalid type: boolean `true`, expected a string"},
        {R"({"op": "protect", "password": null})", "invalid type: null, expected a string"},
        {R"({"op": "toOffice", "format": "doc"})",
         "unknown variant `doc`, expected one of `docx`, `odt`, `md`, `html`, `epub`, `rtf`, `txt`, `pdf`, `xlsx`, "
         "`ods`, `csv`"},
        {R"({"op": "toOffice", "libreofficePath": 5})", "invalid type: integer `5`, expected path string"},
        {R"({"op": "ocr", "languages": ["eng", "deu"]})", "unknown variant `deu`, expected one of `eng`, `amh`"},
        {R"({"op": "stamp", "spec": {"signature": {"image": "s.png", "x": 0.5}}})", "missing field `y`"},
    });
}

// Null counts as absent only where a field may be left out, such as the header or the dpi. A
// required field refuses it, as the null password in the structure cases shows.
TEST(ReadPdfOptions, UnknownKeysAreIgnoredAndNullIsAbsent)
{
    const PdfOptions merge = parse_pdf_options(json::parse(R"({"op": "merge", "card": "x"})"));
    EXPECT_TRUE(std::holds_alternative<MergeOp>(merge));

    // An empty pageNumbers object is present and so turns numbering on with its defaults, while a
    // null header leaves the header off.
    const auto stamp = std::get<StampOp>(parse_pdf_options(
        json::parse(R"({"op": "stamp", "card": "number", "spec": {"pageNumbers": {}, "header": null}})")));
    // This has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(stamp.spec.page_numbers);
    EXPECT_EQ(stamp.spec.page_numbers->format, "{n}");
    EXPECT_EQ(stamp.spec.page_numbers->position, NumberPosition::BottomCenter);
    EXPECT_EQ(stamp.spec.page_numbers->start, 1U);
    EXPECT_FALSE(stamp.spec.page_numbers->skip_first);
    EXPECT_FALSE(stamp.spec.header);

    // Leaving the key out and writing null must read the same.
    for (const char* text :
         {R"({"op": "compress", "level": "medium"})", R"({"op": "compress", "level": "medium", "dpi": null})"}) {
        const auto compress = std::get<CompressOp>(parse_pdf_options(json::parse(text)));
        EXPECT_EQ(compress.level, QualityLevel::Medium);
        EXPECT_FALSE(compress.dpi);
    }
}

// std::get throws when the variant holds another alternative, so each line also proves that the op
// name chose the right type.
TEST(ReadPdfOptions, AbsentKeysTakeTheirDefaults)
{
    const auto to_office = std::get<ToOfficeOp>(parse_pdf_options(json::parse(R"({"op": "toOffice"})")));
    EXPECT_EQ(to_office.format, DocFormat::docx);
    EXPECT_FALSE(to_office.libreoffice_path);
    EXPECT_EQ(std::get<ToSheetOp>(parse_pdf_options(json::parse(R"({"op": "toSheet"})"))).format, DocFormat::xlsx);
    EXPECT_EQ(std::get<SummarizeOp>(parse_pdf_options(json::parse(R"({"op": "summarize"})"))).length,
              SummaryLength::Short);
    // Uses read_pdf_options because parse_pdf_options refuses an empty language list with "choose
    // at least one OCR language". Here only the reading matters: the list stays empty and no
    // default language is put in.
    const auto ocr = std::get<OcrOp>(read_pdf_options(json::parse(R"({"op": "ocr", "languages": []})")));
    EXPECT_TRUE(ocr.languages.empty());
    EXPECT_FALSE(ocr.also_text);
    EXPECT_EQ(std::get<PagesOp>(parse_pdf_options(json::parse(R"({"op": "pages", "pages": [{"page": 2}]})")))
                  .pages.at(0)
                  .rotate,
              0);
    // Whole numbers and fractions may be mixed in one list of float fields, unlike the integer
    // fields, which refuse a fraction.
    const auto crop = std::get<CropOp>(parse_pdf_options(json::parse(R"({"op": "crop", "margins": [5, 5.5, 5, 5]})")));
    EXPECT_FLOAT_EQ(crop.margins[1], 5.5F);

    // The values object may be empty here because the text and the shape already give the
    // operation something to do. Size, color, stroke and filled are left out on purpose so that
    // their defaults show.
    const auto fill = std::get<FillOp>(parse_pdf_options(json::parse(
        R"({"op": "fill", "spec": {"values": {}, "texts": [{"page": 1, "x": 0, "y": 0, "text": "x"}],
            "shapes": [{"page": 1, "kind": "ellipse", "x": 0, "y": 0, "w": 0.1, "h": 0.1}]}})")));
    EXPECT_TRUE(fill.spec.images.empty());
    EXPECT_FLOAT_EQ(fill.spec.texts.at(0).size, 12);
    EXPECT_EQ(fill.spec.texts.at(0).color, "#000000");
    EXPECT_EQ(fill.spec.shapes.at(0).color, "#dc2626");
    EXPECT_FLOAT_EQ(fill.spec.shapes.at(0).stroke, 2);
    EXPECT_FALSE(fill.spec.shapes.at(0).filled);
}

// These options all have the right shape, so a refusal comes from a rule on the values. A rotate
// of 360, for instance, fits its u16 field and is read, then refused as a page edit. Where a range
// has limits, the rows take the last value allowed and the first one refused: dpi 50 and 300 pass
// for compress, 49 and 301 do not.
TEST(ValidatePdfOptions, EveryOperationsRulesAndBounds)
{
    // Crop margins are weighed in opposite pairs, the first with the third and the second with the
    // fourth: 45 + 45 = 90 is refused, while 45 + 44.5 = 89.5 passes on both axes. The value 1e300
    // is beyond the largest float, yet it gets the range message rather than a type fault. Ranges
    // and redact terms count as empty when they hold only blanks, including the wide space U+3000,
    // but a password of one space is kept as it is.
    expect_cases({
        {R"({"op": "split", "mode": {"kind": "everyN", "n": 0}})", "pages per file must be at least 1"},
        {R"({"op": "split", "mode": {"kind": "everyN", "n": 1}})", ""},
        {R"({"op": "split", "mode": {"kind": "ranges", "ranges": " \u3000 "}})", "enter page ranges"},
        {R"({"op": "split", "mode": {"kind": "ranges", "ranges": "abc"}})", ""},
        {R"({"op": "compress", "level": "low", "dpi": 50})", ""},
        {R"({"op": "compress", "level": "low", "dpi": 300})", ""},
        {R"({"op": "compress", "level": "low", "dpi": 49})", "image resolution must be 50-300 DPI"},
        {R"({"op": "compress", "level": "low", "dpi": 301})", "image resolution must be 50-300 DPI"},
        {R"({"op": "toImages", "format": "png", "dpi": 36})", ""},
        {R"({"op": "toImages", "format": "jpg", "dpi": 600})", ""},
        {R"({"op": "toImages", "format": "png", "dpi": 35})", "DPI must be between 36 and 600"},
        {R"({"op": "toImages", "format": "png", "dpi": 601})", "DPI must be between 36 and 600"},
        {R"({"op": "pages", "pages": [{"page": 1, "rotate": 270}]})", ""},
        {R"({"op": "pages", "pages": []})", "keep at least one page"},
        {R"({"op": "pages", "pages": [{"page": 1, "rotate": 360}]})", "invalid page edit"},
        {R"({"op": "pages", "pages": [{"page": 1, "rotate": 45}]})", "invalid page edit"},
        {R"({"op": "pages", "pages": [{"page": 0}]})", "invalid page edit"},
        {R"({"op": "protect", "password": " "})", ""},
        {R"({"op": "protect", "password": ""})", "enter a password"},
        {R"({"op": "protect", "password": "a\nb"})", "passwords cannot contain line breaks"},
        {R"({"op": "unlock", "password": "a\rb"})", "passwords cannot contain line breaks"},
        {R"({"op": "unlock", "password": ""})", ""},
        {R"({"op": "toOffice", "format": "md"})", ""},
        {R"({"op": "toOffice", "format": "html"})", "choose Word, ODT, RTF, Markdown or text"},
        {R"({"op": "toOffice", "format": "pdf"})", "choose Word, ODT, RTF, Markdown or text"},
        {R"({"op": "toSheet", "format": "csv"})", ""},
        {R"({"op": "toSheet", "format": "docx"})", "choose Excel, ODS or CSV"},
        {R"({"op": "redact", "terms": ["", "  "]})", "enter the words to black out"},
        {R"({"op": "redact", "terms": []})", "enter the words to black out"},
        {R"({"op": "crop", "margins": [45, 0, 45, 0]})", "the margins would leave nothing of the page"},
        {R"({"op": "crop", "margins": [45, 45, 44.5, 44.5]})", ""},
        {R"({"op": "crop", "margins": [-1, 0, 0, 0]})", "each margin must be 0 to 45%"},
        {R"({"op": "crop", "margins": [-0.0, 0, 0, 1e300]})", "each margin must be 0 to 45%"},
        {R"({"op": "translate", "to": "English"})", ""},
        {R"({"op": "translate", "to": "english"})", "choose a language from the list"},
        {R"({"op": "scan", "languages": []})", "choose at least one OCR language"},
        {R"({"op": "ocr", "languages": []})", "choose at least one OCR language"},
        {R"({"op": "ocr", "languages": ["eng", "eng"]})", ""},
        {R"({"op": "summarize", "length": "detailed"})", ""},
    });
}

// When several parts are wrong, the first rule in order gives the message: a blank header together
// with an empty watermark text reports the header. A signature with an empty image path passes, so
// these rules judge its place and width but not its file.
TEST(ValidatePdfOptions, StampRulesInOrder)
{
    expect_cases({
        {R"({"op": "stamp", "spec": {}})", "choose what to add"},
        {R"({"op": "stamp", "spec": {"pageNumbers": {"format": "Page"}}})", "the page number text must contain {n}"},
        {R"({"op": "stamp", "spec": {"pageNumbers": {"format": "Page {n} of"}}})", ""},
        {R"({"op": "stamp", "spec": {"header": " ", "watermark": {"text": ""}}})",
         "header and footer must be 1-200 characters"},
        {R"({"op": "stamp", "spec": {"watermark": {"text": "DRAFT", "opacity": 0.05}}})", ""},
        {R"({"op": "stamp", "spec": {"watermark": {"text": "DRAFT", "opacity": 0.04}}})",
         "watermark text must be 1-200 characters, opacity 5-100%"},
        {R"({"op": "stamp", "spec": {"signature": {"image": "", "x": 1, "y": 0, "width": 0.02}}})", ""},
        {R"({"op": "stamp", "spec": {"signature": {"image": "", "x": 1, "y": 0, "width": 0.019}}})",
         "the signature must be on the page"},
    });
    // Limits count characters, not bytes: 60 "é" are 120 bytes but pass.
    std::string format = "{n}";
    // The three characters of "{n}" and 57 two-byte letters make 60 characters in 117 bytes,
    // exactly at the limit.
    for (int i = 0; i < 57; ++i)
        format += "\u00e9";
    EXPECT_EQ(options_error(json{{"op", "stamp"}, {"spec", {{"pageNumbers", {{"format", format}}}}}}), "");
    // One more character makes 61. The text still contains {n}, but a format that is too long
    // shares its message with one that lacks the placeholder.
    EXPECT_EQ(options_error(json{{"op", "stamp"}, {"spec", {{"pageNumbers", {{"format", format + "x"}}}}}}),
              "Invalid options: the page number text must contain {n}");
    EXPECT_EQ(options_error(json{{"op", "stamp"}, {"spec", {{"footer", std::string(201, 'f')}}}}),
              "Invalid options: header and footer must be 1-200 characters");
}

// Each refused item is a valid one with a single key changed, so the message can come only from
// that key.
TEST(ValidatePdfOptions, FillRulesInOrder)
{
    // Picture paths are checked against the disk, so a real file is needed. Its content is just
    // "x", which shows that these rules do not look inside the picture. The folder must live as
    // long as the cases that name it.
    ScratchDir dir;
    const std::string picture = dir.write("sign.png", "x").native();
    // The base items sit on the edges of what is allowed: the text at y 1 with size 4, the shape
    // reaching 0.5 + 0.5 = 1 across the page with a stroke of 0.25.
    const json text = {{"page", 1}, {"x", 0}, {"y", 1}, {"text", "x"}, {"size", 4}};
    const json image = {{"page", 1}, {"path", picture}, {"x", 0}, {"y", 0}, {"width", 0.5}};
    const json shape = {{"page", 1}, {"kind", "rect"}, {"x", 0.5}, {"y", 0}, {"w", 0.5}, {"h", 0.1}, {"stroke", 0.25}};
    const auto fill = [](json spec) { return json{{"op", "fill"}, {"spec", std::move(spec)}}; };
    // The item is taken by value, so changing a key leaves the shared base item as it was for the
    // next case.
    const auto with = [](json item, const char* key, json value) {
        item[key] = std::move(value);
        return item;
    };

    // Empty lists count the same as absent ones: there is nothing to fill in or add.
    EXPECT_EQ(options_error(fill({{"values", json::object()}, {"texts", json::array()}})),
              "Invalid options: fill in a field or add text, a picture or a shape");
    // The starting point for the refusals below: all base items pass together, and the second
    // shape adds the upper stroke limit of 20.
    EXPECT_EQ(
        options_error(fill({{"texts", {text}}, {"images", {image}}, {"shapes", {shape, with(shape, "stroke", 20)}}})),
        "");

    // The folder exists but this name was never written in it. A path to the folder itself is
    // refused with the same message, so the path has to lead to a file.
    const json missing_image = with(image, "path", (dir / "gone.png").native());
    struct FillCase {
        json spec;
        const char* error;
    };
    const std::vector<FillCase> cases{
        // The counts come before any picture is looked at.
        {{{"images", json(101, missing_image)}}, "too many changes in one go"},
        {{{"values", {{"a", std::string(5001, 'v')}}}}, "a field value is too long"},
        {{{"texts", {with(text, "text", " ")}}}, "each text needs a page and 1-1000 characters"},
        {{{"texts", {with(text, "page", 0)}}}, "each text needs a page and 1-1000 characters"},
        {{{"texts", {with(text, "size", 3.9)}}}, "text must be on the page, size 4-96"},
        {{{"texts", {with(text, "size", 96.5)}}}, "text must be on the page, size 4-96"},
        {{{"texts", {with(text, "color", "#12345")}}}, "bad color #12345"},
        {{{"images", {with(image, "width", 0.009)}}}, "each picture needs a page and a place on it"},
        {{{"images", {missing_image}}}, "a picture file is missing"},
        {{{"images", {with(image, "path", dir.path().native())}}}, "a picture file is missing"},
        {{{"shapes", {with(shape, "w", 0.51)}}}, "each shape must be on the page"},
        {{{"shapes", {with(shape, "h", -0.1)}}}, "each shape must be on the page"},
        {{{"shapes", {with(shape, "stroke", 20.5)}}}, "line width must be 0.25-20 points"},
        {{{"shapes", {with(shape, "color", "red")}}}, "bad color red"},
        // Texts are checked before pictures, whatever the key order.
        {{{"images", {missing_image}}, {"texts", {with(text, "x", 2)}}}, "text must be on the page, size 4-96"},
    };
    // The spec is printed on failure, since several cases expect the same message and the text
    // alone would not tell them apart.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(options_error(fill(cases[i].spec)), std::string("Invalid options: ") + cases[i].error)
            << cases[i].spec;
    }
}

// Combining means that all inputs go into one job instead of one job for each. Scan and ocr take
// the same language list but differ here: scan combines its inputs, ocr does not.
TEST(PdfOptionsJobs, CombiningOperationsAndTheirModel)
{
    for (const char* op : {"merge", "fromImages", "compare"})
        EXPECT_TRUE(pdf_options_combine_inputs(parse_pdf_options(json{{"op", op}}))) << op;
    EXPECT_TRUE(pdf_options_combine_inputs(parse_pdf_options(json::parse(R"({"op": "scan", "languages": ["amh"]})"))));
    EXPECT_FALSE(pdf_options_combine_inputs(parse_pdf_options(json{{"op", "repair"}})));
    EXPECT_FALSE(pdf_options_combine_inputs(parse_pdf_options(json::parse(R"({"op": "ocr", "languages": ["eng"]})"))));

    EXPECT_EQ(pdf_options_model(parse_pdf_options(json{{"op", "summarize"}})), "assistant");
    EXPECT_EQ(pdf_options_model(parse_pdf_options(json{{"op", "translate"}, {"to", "German"}})), "assistant");
    EXPECT_FALSE(pdf_options_model(parse_pdf_options(json{{"op", "merge"}})));
}

// An operation as the queue and its workers see it.
struct Operation {
    std::string name;
    PdfOpTraits traits;
    // It holds the run of pages one of several workers draws (`part` of `parts`).
    bool holds_page_share;
};

// The operation is default-constructed and never validated, so its traits must not depend on
// options being filled in. Each alternative of PdfOptions therefore needs a default constructor
// and a static name to compile here.
template <typename Op> Operation operation_of()
{
    Operation op{std::string(Op::name), pdf_op_traits(PdfOptions(Op{})), false};
    // The test is for members called part and parts, found at compile time. An operation lacking
    // either one makes the condition false instead of failing to compile, and the flag stays
    // false.
    if constexpr (requires { &Op::part, &Op::parts; }) op.holds_page_share = true;
    return op;
}

// Expands to one operation_of call for each index, in the variant's order: for a variant of A and
// B, the indexes 0 and 1 give the entries for A and then B.
template <std::size_t... I> std::vector<Operation> operations_of(std::index_sequence<I...>)
{
    return {operation_of<std::variant_alternative_t<I, PdfOptions>>()...};
}

// Built on the first call and then shared by the tests as a constant, so no test can change what
// another one sees.
const std::vector<Operation>& every_operation()
{
    static const std::vector<Operation> operations =
        operations_of(std::make_index_sequence<std::variant_size_v<PdfOptions>>{});
    return operations;
}

bool shares_pages(const Operation& op)
{
    return op.traits.page_sharing.has_value();
}

// The options name their operation, and the first of that name is the one read.
TEST(PdfOperationTraits, EachOperationIsNamedOnce)
{
    std::set<std::string> names;
    // The second member of insert's result is false when the name is already in the set, so a
    // repeated name fails at its second appearance.
    for (const Operation& op : every_operation())
        EXPECT_TRUE(names.insert(op.name).second) << op.name;
}

// The tests that follow skip operations without the trait they are about. If no operation had that
// trait they would pass without checking anything, so each trait must be held by at least one.
TEST(PdfOperationTraits, EachTraitIsReadFromTheOperationsThatSayIt)
{
    struct Trait {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*said)(const PdfOpTraits&);
    };
    const Trait traits[] = {
        {"combines_inputs", [](const PdfOpTraits& op) { return op.combines_inputs; }},
        {"model", [](const PdfOpTraits& op) { return op.model.has_value(); }},
        {"runs_programs_only", [](const PdfOpTraits& op) { return op.runs_programs_only; }},
        {"page_sharing", [](const PdfOpTraits& op) { return op.page_sharing.has_value(); }},
        {"edits_pages", [](const PdfOpTraits& op) { return op.edits_pages; }},
    };
    for (const Trait& trait : traits) {
        EXPECT_TRUE(std::ranges::any_of(every_operation(), [&](const Operation& op) { return trait.said(op.traits); }))
            << trait.name;
    }
}

// Pages are shared among workers, and the page that broke an edit is known from a
// worker's PDFium: an operation that stays in the program has neither.
TEST(PdfOperationTraits, AnOperationThatRunsProgramsOnlyNeitherSharesNorEditsPages)
{
    for (const Operation& op : every_operation()) {
        if (!op.traits.runs_programs_only) continue;
        EXPECT_FALSE(shares_pages(op)) << op.name;
        EXPECT_FALSE(op.traits.edits_pages) << op.name;
    }
}

// The shares are counted from the pages of a job's first input.
TEST(PdfOperationTraits, AnOperationThatCombinesItsInputsSharesNoPages)
{
    for (const Operation& op : every_operation())
        EXPECT_FALSE(op.traits.combines_inputs && shares_pages(op)) << op.name;
}

// Parts are counted from zero, so the last worker of four holds part 3 of 4. That highest share
// must be one check_page_share accepts, or a job split as widely as allowed would fail in its last
// worker.
TEST(PdfOperationTraits, EverySharingStartsAtLeastOneWorkerAndNoMoreThanAShareMayCount)
{
    for (const Operation& op : every_operation()) {
        if (!shares_pages(op)) continue;
        const PageSharing sharing = *op.traits.page_sharing;
        EXPECT_GE(sharing.cores_per_worker, 1U) << op.name;
        // An ASSERT, because the next line subtracts one from this count and zero would give a
        // meaningless part.
        ASSERT_GE(sharing.most_workers, 1U) << op.name;
        EXPECT_NO_THROW(pdf_reading::check_page_share({sharing.most_workers - 1, sharing.most_workers})) << op.name;
    }
}

// A worker handed a share draws only its pages: the operation that holds its share draws
// it as it draws the whole, and when the shares are joined into one output, the share
// runner its row names takes it; either refuses a share no worker can draw.
TEST(PdfOperationTraits, EveryOperationThatSharesPagesTakesTheShareItIsHanded)
{
    // The options of each operation whose shares are joined.
    const std::map<std::string, nlohmann::json> sharing_options = {
        {"ocr", {{"op", "ocr"}, {"languages", {"eng"}}}},
        {"toSlides", {{"op", "toSlides"}}},
        {"toPdfa", {{"op", "toPdfa"}}},
        {"toImages", {{"op", "toImages"}, {"format", "png"}, {"dpi", 72}}},
    };
    // One context serves all operations. The loop sets the options and the share anew each time,
    // so nothing carries over from the operation before.
    JobContext context;
    context.job.tool = JobKind::Pdf;
    for (const Operation& op : every_operation()) {
        const bool joined = shares_pages(op) && op.traits.page_sharing->join != PageShareJoin::None;
        // The two ways exclude each other: an operation has its own part and parts exactly when it
        // shares pages and its shares are not joined. One that shares no pages must not have the
        // fields at all.
        EXPECT_EQ(op.holds_page_share, shares_pages(op) && !joined) << op.name << " holds a share of its pages";
        if (!shares_pages(op)) continue;
        // A new operation that shares pages stops the test here until it gets a row in the table
        // above.
        ASSERT_TRUE(sharing_options.contains(op.name)) << op.name;
        context.job.options = sharing_options.at(op.name);
        // With two parts the valid ones are 0 and 1, so part 2 is the first past the count.
        context.page_share = PageShare{2, 2};
        try {
            run_joined_page_share(context);
            ADD_FAILURE() << op.name << ": a share past its count was taken";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions) << op.name;
        }
        // A worker handed no share draws the whole job, whatever its options hold: they
        // come from outside, and no share travels in them.
        context.job.options["pageShare"] = {{"part", 1}, {"parts", 2}};
        // With the share cleared, the only trace of one is the pageShare key in the options, which
        // must have no effect. The empty result means that nothing was run as a share.
        context.page_share.reset();
        EXPECT_EQ(run_joined_page_share(context), std::nullopt) << op.name;
        if (op.holds_page_share) {
            // Reads the share fields from whichever alternative was parsed. Both returns must give
            // the same pair type, because std::visit needs one result type for all alternatives.
            // The fallback pair serves alternatives without the fields, which the condition above
            // keeps from being compared.
            const auto whole = std::visit(
                [](const auto& read) {
                    if constexpr (requires { read.part, read.parts; }) return std::pair(read.part, read.parts);
                    return std::pair(0U, 1U);
                },
                parse_pdf_options(context.job.options));
            // Part 0 of 1 is the whole document. The options asked for part 1 of 2, so any other
            // pair would mean that the key had been read.
            EXPECT_EQ(whole, std::pair(0U, 1U)) << op.name;
        }
    }
}

// The queue holds a job back until the model its operation names is installed.
TEST(PdfOperationTraits, EveryModelNamedIsOneTheAppCanInstall)
{
    for (const Operation& op : every_operation()) {
        if (!op.traits.model) continue;
        EXPECT_TRUE(parse_model_id(*op.traits.model)) << op.name;
    }
}

// Upper and lower case digits may be mixed.
TEST(ParseColor, SixHexDigitsWithAnOptionalHash)
{
    EXPECT_EQ(parse_color("#dc2626"), (std::array<std::uint8_t, 3>{0xdc, 0x26, 0x26}));
    EXPECT_EQ(parse_color("00FFaa"), (std::array<std::uint8_t, 3>{0x00, 0xff, 0xaa}));
    // Only one leading hash is dropped and blanks are not trimmed. The last entry has six
    // characters after the hash, but one is a plus sign, which a general number parser could
    // accept.
    for (const char* bad : {"", "#", "##000000", "#0000000", "12345g", " 000000", "#+12345"}) {
        try {
            parse_color(bad);
            ADD_FAILURE() << bad;
        } catch (const EngineError& error) {
            // The message repeats the input exactly as given, hash and blanks included.
            EXPECT_EQ(error.what(), std::string("Invalid options: bad color ") + bad);
        }
    }
}

// Repeated languages collapse and English moves to the front whatever the input order: amh, eng,
// amh gives "eng+amh". An empty list gives an empty string instead of an error. Codes are matched
// by exact case.
TEST(OcrLanguages, DistinctCodesEnglishFirst)
{
    EXPECT_EQ(ocr_languages({}), "");
    EXPECT_EQ(ocr_languages({OcrLanguage::Amh, OcrLanguage::Eng, OcrLanguage::Amh}), "eng+amh");
    EXPECT_EQ(ocr_languages({OcrLanguage::Amh}), "amh");
    EXPECT_EQ(ocr_language_from_code("amh"), OcrLanguage::Amh);
    EXPECT_FALSE(ocr_language_from_code("Eng"));
}

} // namespace
} // namespace ruvo
