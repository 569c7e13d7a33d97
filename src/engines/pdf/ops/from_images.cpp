// Pictures as the pages of one PDF, made by the image engine.

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

PdfOutputs FromImagesOp::run(const PdfRun& job) const
{
    if (!job.pictures) throw_not_available(name);
    return {job.pictures({.pictures = job.inputs,
                          .output_dir = job.output_dir,
                          .quality = 90,
                          .progress = job.progress,
                          .cancelled = token_cancelled_fn(job.stop)})};
}

} // namespace ruvo
