// A Markdown summary of a PDF, Markdown or text file by the assistant model.

#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ai/summarize_text.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace
{

// The accepted spellings of "length", to be changed together with SummaryLength.
constexpr std::array<std::string_view, 2> kSummaryLengths{"short", "detailed"};

} // namespace

SummarizeOp SummarizeOp::read(const json_options::Fields& fields)
{
    // A missing length means Short. The lambda is there because read_enum needs the list of names
    // besides the value.
    return SummarizeOp{fields.with_default("length", SummaryLength::Short, [](const nlohmann::json& value) {
        return json_options::read_enum<SummaryLength>(value, kSummaryLengths, "enum SummaryLength");
    })};
}

PdfOutputs SummarizeOp::run(const PdfRun& job) const
{
    // The whole summary is in memory before write_output is called, so an exception from the model
    // step leaves no output begun.
    const std::string summary = summarize_text(job.input(), length, job.model_file, job.progress, job.stop);
    return {write_output(job, job.name("summary"), "md",
                         [&](const std::filesystem::path& out) { write_text_file(out, summary); })};
}

} // namespace ruvo
