// The tables of a PDF's text as a workbook.

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/tables.h"

namespace ruvo
{

// A missing format means xlsx. read_doc_format yields a DocFormat, which also has members that are
// not sheets, such as docx.
ToSheetOp ToSheetOp::read(const json_options::Fields& fields)
{
    return ToSheetOp{fields.with_default("format", DocFormat::xlsx, read_doc_format)};
}

void ToSheetOp::check() const
{
    // Narrows DocFormat to the three sheet formats, so this must pass before run hands the format
    // on.
    if (format != DocFormat::xlsx && format != DocFormat::ods && format != DocFormat::csv)
        pdf_rules::refuse("choose Excel, ODS or CSV");
}

PdfOutputs ToSheetOp::run(const PdfRun& job) const
{
    return pdf_to_sheet_outputs(job.input(), job.output_dir, format, job.progress, job.stop, 0.6);
}

} // namespace ruvo
