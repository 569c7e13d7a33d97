// A PDF/A copy for archiving: the pages as pictures with their text invisible on top,
// set again by Typst as PDF/A-2b. The input's own objects are never carried over, so
// nothing in them can break the standard.

#include "engines/pdf/no_pages.h"
#include "engines/pdf/ops/page_picture_shares.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfa/pdfa_pages.h"
#include "engines/pdf/pdfa/pdfa_source.h"
#include "engines/programs/typst.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Typst's share of the time is not measured: its progress stays where rendering left it.
constexpr double kRenderShare = 0.6;

} // namespace

fs::path write_pdfa_copy(const PdfRun& job, const fs::path& work, const std::vector<PdfaPage>& pages)
{
    // Typst makes one blank page of a source without pages, which would pass for a copy.
    if (pages.empty()) throw pdf_has_no_pages();

    const fs::path source = work / "doc.typ";
    const fs::path result = work / "doc.pdf";
    write_text_file(source, pdfa_typst_source(pages));
    run_typst_args(pdfa_typst_args(source, result, work), job.stop);
    return write_output(job, job.name("PDF-A"), "pdf", [&](const fs::path& out) { copy_onto(result, out); });
}

PdfOutputs ToPdfaOp::run(const PdfRun& job) const
{
    const WorkDir work;
    const std::vector<PdfaPage> pages = render_pdfa_pages(
        job.input(), work.path(), [&](double fraction) { job.report(kRenderShare * fraction); }, job.stop);
    return {write_pdfa_copy(job, work.path(), pages)};
}

} // namespace ruvo
