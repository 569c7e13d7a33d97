// A summary of the PDF's text by the assistant model.

#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 2> kSummaryLengths{"short", "detailed"};

} // namespace

SummarizeOp SummarizeOp::read(const json_options::Fields& fields)
{
    return SummarizeOp{fields.with_default("length", SummaryLength::Short, [](const nlohmann::json& value) {
        return json_options::read_enum<SummaryLength>(value, kSummaryLengths, "enum SummaryLength");
    })};
}

PdfOutputs SummarizeOp::run(const PdfRun&) const
{
    throw_not_available(name);
}

} // namespace ruvo
