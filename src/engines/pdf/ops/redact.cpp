// The words and phrases the user listed, blacked out wherever they appear.

#include <algorithm>

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/redact/redact_pdf.h"

namespace ruvo
{

RedactOp RedactOp::read(const json_options::Fields& fields)
{
    return RedactOp{pdf_reading::read_list(fields.required("terms"), json_options::read_text)};
}

void RedactOp::check() const
{
    using namespace pdf_rules;
    // all_of is true for an empty list, so no terms at all is refused here too. One term that is
    // not blank is enough to pass.
    if (std::all_of(terms.begin(), terms.end(), is_blank)) refuse("enter the words to black out");
    // Both limits are inclusive: 50 terms pass and 51 do not, and a term of 100 characters passes
    // however many bytes it takes.
    if (terms.size() > 50 ||
        std::any_of(terms.begin(), terms.end(), [](const std::string& t) { return longer_than(t, 100); }))
        refuse("up to 50 words or phrases, 100 characters each");
}

PdfOutputs RedactOp::run(const PdfRun& job) const
{
    return {write_output(job, job.name("redacted"), "pdf",
                         [&](const std::filesystem::path& temp) { redact_pdf(job.input(), temp, terms, job.stop); })};
}

} // namespace ruvo
