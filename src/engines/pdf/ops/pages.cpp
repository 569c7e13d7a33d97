// The pages the user kept, in the order chosen, each turned as chosen.

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{
namespace
{

using namespace json_options;

PageEdit read_page_edit(const nlohmann::json& value)
{
    const Fields fields(value, "struct PageEdit");
    PageEdit edit;
    edit.page = read_u32(fields.required("page"));
    // Rotate may be left out: page 3 alone reads as page 3 turned by 0.
    edit.rotate = fields.with_default("rotate", std::uint16_t{0}, read_u16);
    return edit;
}

} // namespace

PagesOp PagesOp::read(const Fields& fields)
{
    return PagesOp{pdf_reading::read_list(fields.required("pages"), read_page_edit)};
}

void PagesOp::check() const
{
    using namespace pdf_rules;
    if (pages.empty()) refuse("keep at least one page");
    for (const PageEdit& edit : pages) {
        // Page numbers start at 1. Of the rotations only 0, 90, 180 and 270 pass: 360 fails the
        // first test, 45 the second. A page listed twice is not refused.
        if (edit.page == 0 || edit.rotate > 359 || edit.rotate % 90 != 0) refuse("invalid page edit");
    }
}

PdfOutputs PagesOp::run(const PdfRun& job) const
{
    // check() sees only the options, so the upper bound waits until the file's page count is
    // known. It is tested before write_output, so a page past the end is refused before a
    // temporary file is made.
    const std::uint32_t count = qpdf_page_count(job.input(), job.stop);
    for (const PageEdit& edit : pages) {
        if (edit.page > count)
            throw EngineError::invalid_options("this PDF has only " + std::to_string(count) + " pages");
    }
    return {write_output(job, job.name("edited"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf(qpdf_pages_args(job.input(), pages, out), job.stop);
    })};
}

} // namespace ruvo
