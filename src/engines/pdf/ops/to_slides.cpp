// The pages as a presentation.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

PdfOutputs ToSlidesOp::run(const PdfRun&) const
{
    throw_not_available(name);
}

} // namespace ruvo
