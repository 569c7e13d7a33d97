// All chosen PDFs one after another in one file.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{

PdfOutputs MergeOp::run(const PdfRun& job) const
{
    return {write_output(job, job.name("merged"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf(qpdf_merge_args(job.inputs, out), job.stop);
    })};
}

} // namespace ruvo
