// A copy that opens only with the password.

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{

ProtectOp ProtectOp::read(const json_options::Fields& fields)
{
    return ProtectOp{json_options::read_text(fields.required("password"))};
}

void ProtectOp::check() const
{
    using namespace pdf_rules;
    // Only a password of no characters is refused here; one of spaces passes, since is_blank is
    // not asked.
    if (password.empty()) refuse("enter a password");
    if (has_line_break(password)) refuse("passwords cannot contain line breaks");
}

PdfOutputs ProtectOp::run(const PdfRun& job) const
{
    // qpdf writes into write_output's temporary file, and the copy gets its name only after the
    // finished PDF has been checked.
    return {write_output(job, job.name("protected"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf_job(qpdf_protect_job(password), job.input(), out, job.stop);
    })};
}

} // namespace ruvo
