// A damaged PDF rewritten by qpdf from what it can recover.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{

PdfOutputs RepairOp::run(const PdfRun& job) const
{
    return {write_output(job, job.name("repaired"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf(qpdf_repair_args(job.input(), out), job.stop);
    })};
}

} // namespace ruvo
