// Pictures as the pages of one PDF.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

PdfOutputs FromImagesOp::run(const PdfRun&) const
{
    throw_not_available(name);
}

} // namespace ruvo
