/*
 * Answers the program's reads of a PDF either from a worker or by a direct call. Each read
 * function first asks elsewhere(): an answer is decoded from JSON, and no answer means the PDF
 * function is called right here. On the worker's side pdf_reading_here finds the row of that name
 * in kReadings and runs its function, which encodes the result of the same PDF function. The
 * encoding in a row and the decoding in its read function therefore have to change together.
 */
#include "engines/pdf/pdf_readings.h"

#include <bit>
#include <optional>

#include "engines/pdf/render/thumbnails.h"
#include "engines/pdf/to_office.h"
#include "engines/programs/job_worker.h"
#include "fs/paths.h"

namespace ruvo
{
namespace fs = std::filesystem;
using nlohmann::json;

namespace
{

// One row per reading: its name and how it reads here, its answer as JSON.
struct PdfReading {
    // Sent to the worker and compared there, so it is the only link between the two sides.
    std::string_view name;
    // A plain function pointer: the lambdas in the rows cannot capture anything and get all they
    // need as arguments.
    json (*read)(const fs::path& pdf, const json& args, std::stop_token stop);
};

// A box's edges as their bits: exact, and a NaN edge stays one.
std::uint32_t edge_bits(float edge)
{
    // An edge of 1.0 travels as the integer 1065353216 (0x3F800000). As a JSON number a NaN would
    // be written as null.
    return std::bit_cast<std::uint32_t>(edge);
}

float edge_from_bits(const json& bits)
{
    return std::bit_cast<float>(bits.get<std::uint32_t>());
}

json form_field_json(const FormField& field)
{
    // An unset value or label becomes null, which keeps it apart from an empty string.
    return {{"name", field.name},       {"kind", field.kind}, {"value", field.value ? json(*field.value) : json()},
            {"options", field.options}, {"page", field.page}, {"label", field.label ? json(*field.label) : json()}};
}

FormField form_field_from_json(const json& value)
{
    FormField field;
    field.name = value.at("name").get<std::string>();
    field.kind = value.at("kind").get<std::string>();
    // Null leaves the optional unset. A missing key is an error, since at() throws.
    if (value.at("value").is_string()) field.value = value.at("value").get<std::string>();
    field.options = value.at("options").get<std::vector<std::string>>();
    field.page = value.at("page").get<int>();
    if (value.at("label").is_string()) field.label = value.at("label").get<std::string>();
    return field;
}

constexpr PdfReading kThumbnails{"thumbnails", [](const fs::path& pdf, const json& args, std::stop_token stop) {
                                     // The key "width" must match the one read_thumbnails puts
                                     // into its arguments.
                                     return json(pdf_thumbnails(pdf, args.at("width").get<std::uint32_t>(), stop));
                                 }};
constexpr PdfReading kFormFields{"formFields", [](const fs::path& pdf, const json&, std::stop_token stop) {
                                     // Starts as an array so that a PDF without fields answers []
                                     // and not null.
                                     json fields = json::array();
                                     for (const FormField& field : list_form_fields(pdf, stop))
                                         fields.push_back(form_field_json(field));
                                     return fields;
                                 }};
constexpr PdfReading kPageTexts{
    "pageTexts", [](const fs::path& pdf, const json&, std::stop_token stop) { return json(page_texts(pdf, stop)); }};
constexpr PdfReading kTextLayer{"textLayer", [](const fs::path& pdf, const json&, std::stop_token stop) {
                                    return json(has_text_layer(pdf, stop));
                                }};
// Each character as [code, x0, x1, y0, y1], the edges as bits.
constexpr PdfReading kPageChars{"pageChars", [](const fs::path& pdf, const json&, std::stop_token stop) {
                                    json pages = json::array();
                                    for (const std::vector<PageChar>& chars : page_chars(pdf, stop)) {
                                        json page = json::array();
                                        for (const PageChar& c : chars)
                                            page.push_back({static_cast<std::uint32_t>(c.ch), edge_bits(c.x0),
                                                            edge_bits(c.x1), edge_bits(c.y0), edge_bits(c.y1)});
                                        pages.push_back(std::move(page));
                                    }
                                    return pages;
                                }};

// A reading left out of this list still compiles, but the worker then refuses its name.
constexpr PdfReading kReadings[] = {kThumbnails, kFormFields, kPageTexts, kTextLayer, kPageChars};

// The reading's answer from a worker where the program runs them there; nothing where
// the caller reads here, without the detour through JSON.
std::optional<json> elsewhere(const PdfReading& reading, const fs::path& pdf, std::stop_token stop,
                              const json& args = json::object())
{
    return run_reading(reading.name, pdf, args, std::move(stop));
}

} // namespace

std::vector<std::string> read_thumbnails(const fs::path& pdf, std::uint32_t width, std::stop_token stop)
{
    // A missing file or a folder is answered without starting a worker.
    ensure_file(pdf);
    // The stop token is copied here because the direct read below still needs it; only that last
    // use may move it.
    if (std::optional<json> answer = elsewhere(kThumbnails, pdf, stop, {{"width", width}}))
        return answer->get<std::vector<std::string>>();
    return pdf_thumbnails(pdf, width, std::move(stop));
}

std::vector<FormField> read_form_fields(const fs::path& pdf, std::stop_token stop)
{
    // Refuses a bad path before a worker is asked for.
    ensure_file(pdf);
    std::optional<json> answer = elsewhere(kFormFields, pdf, stop);
    // Tests whether there is an answer, not whether it holds fields: an empty list from the worker
    // is final and is not read again.
    if (!answer) return list_form_fields(pdf, std::move(stop));
    std::vector<FormField> fields;
    for (const json& field : *answer)
        fields.push_back(form_field_from_json(field));
    return fields;
}

std::vector<std::string> read_page_texts(const fs::path& pdf, std::stop_token stop)
{
    if (std::optional<json> answer = elsewhere(kPageTexts, pdf, stop)) return answer->get<std::vector<std::string>>();
    return page_texts(pdf, std::move(stop));
}

bool read_has_text_layer(const fs::path& pdf, std::stop_token stop)
{
    // The test is on the optional, so an answer of false is returned as such and does not start a
    // second read here.
    if (std::optional<json> answer = elsewhere(kTextLayer, pdf, stop)) return answer->get<bool>();
    return has_text_layer(pdf, std::move(stop));
}

std::vector<std::vector<PageChar>> read_page_chars(const fs::path& pdf, std::stop_token stop)
{
    std::optional<json> answer = elsewhere(kPageChars, pdf, stop);
    if (!answer) return page_chars(pdf, std::move(stop));
    std::vector<std::vector<PageChar>> pages;
    for (const json& page : *answer) {
        // Added before its characters are read, so a page without text keeps its place and the
        // indexes still match the pages.
        std::vector<PageChar>& chars = pages.emplace_back();
        chars.reserve(page.size());
        for (const json& c : page)
            chars.push_back({static_cast<char32_t>(c.at(0).get<std::uint32_t>()), edge_from_bits(c.at(1)),
                             edge_from_bits(c.at(2)), edge_from_bits(c.at(3)), edge_from_bits(c.at(4))});
    }
    return pages;
}

json pdf_reading_here(std::string_view reading, const JobContext& context)
{
    for (const PdfReading& row : kReadings) {
        // The job carries the PDF as its first input and the reading's arguments as its options.
        // Without an input at(0) throws.
        if (row.name == reading) return row.read(context.job.inputs.at(0), context.job.options, context.stop);
    }
    throw EngineError::message("the worker was sent a reading of an unknown name");
}

} // namespace ruvo
