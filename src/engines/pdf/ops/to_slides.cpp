// The pages as a presentation.

#include "engines/pdf/ops/page_picture_shares.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/slides/pptx_writer.h"
#include "engines/pdf/slides/slide_pictures.h"

namespace ruvo
{

std::filesystem::path write_slides(const PdfRun& job, const std::vector<SlidePicture>& pictures)
{
    return write_output(job, job.stem, "pptx",
                        [&pictures](const std::filesystem::path& temp) { write_pptx_from_pages(pictures, temp); });
}

PdfOutputs ToSlidesOp::run(const PdfRun& job) const
{
    // Rendering is nine tenths of the work; the package is written from memory after.
    const std::vector<SlidePicture> pictures = render_slide_pictures(
        job.input(), [&job](double done) { job.report(0.9 * done); }, job.stop);
    return {write_slides(job, pictures)};
}

} // namespace ruvo
