// Pictures as the pages of one PDF, made by the image engine.

#include <nlohmann/json.hpp>

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

PdfOutputs FromImagesOp::run(const PdfRun& job) const
{
    if (!job.pictures) throw_not_available(name);
    const nlohmann::json options{{"format", "pdf"}, {"pdfMode", "combined"}, {"quality", 90}};
    return job.pictures(job.inputs, job.output_dir, options, job.progress, token_cancelled_fn(job.stop));
}

} // namespace ruvo
