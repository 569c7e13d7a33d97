// A PDF/A copy for archiving.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

PdfOutputs ToPdfaOp::run(const PdfRun&) const
{
    throw_not_available_after_work_dir(name);
}

} // namespace ruvo
