// A copy without the password, for a PDF the user can open.

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{

UnlockOp UnlockOp::read(const json_options::Fields& fields)
{
    return UnlockOp{json_options::read_text(fields.required("password"))};
}

// Looks only for line breaks. Whether the password opens the file is not tested here, so a wrong
// one first matters when qpdf runs.
void UnlockOp::check() const
{
    if (pdf_rules::has_line_break(password)) pdf_rules::refuse("passwords cannot contain line breaks");
}

PdfOutputs UnlockOp::run(const PdfRun& job) const
{
    // qpdf writes to the path write_output supplies, and the input is only named as its source.
    return {write_output(job, job.name("unlocked"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf_job(qpdf_unlock_job(password), job.input(), out, job.stop);
    })};
}

} // namespace ruvo
