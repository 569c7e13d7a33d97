// Two PDFs' text side by side, the differences marked, as one HTML page.

#include "engines/pdf/compare.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/text/page_text.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{

PdfOutputs CompareOp::run(const PdfRun& job) const
{
    // This comes first because inputs[0] and inputs[1] are read below without another check of the
    // count.
    if (job.inputs.size() != 2) throw EngineError::invalid_options("choose exactly two PDFs to compare");
    const auto [first, second] = page_texts_pair(job.inputs[0], job.inputs[1], job.stop);
    const std::string second_stem = output_stem(job.inputs[1]);
    const std::string html = compare_texts_html(job.stem, second_stem, first, second);
    // The name is built from both stems, so "a" and "b" ask for "a vs b (comparison)"; the stop is
    // passed on so that writing can be cancelled too.
    return {write_output_unique(job.output_dir, job.stem + " vs " + second_stem + " (comparison)", "html", html,
                                token_cancelled_fn(job.stop))};
}

} // namespace ruvo
