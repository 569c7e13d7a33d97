// A PDF as a document to edit: Word, ODT, RTF, Markdown or text, through LibreOffice.

#include "engines/pdf/to_office.h"
#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/programs/libreoffice.h"

namespace ruvo
{

ToOfficeOp ToOfficeOp::read(const json_options::Fields& fields)
{
    return ToOfficeOp{fields.with_default("format", DocFormat::docx, read_doc_format),
                      fields.optional("libreofficePath", deserialize_path)};
}

void ToOfficeOp::check() const
{
    switch (format) {
    case DocFormat::docx:
    case DocFormat::odt:
    case DocFormat::md:
    case DocFormat::rtf:
    case DocFormat::txt:
        return;
    default:
        pdf_rules::refuse("choose Word, ODT, RTF, Markdown or text");
    }
}

PdfOutputs ToOfficeOp::run(const PdfRun& job) const
{
    // Without LibreOffice nothing else is worth doing, not even the text-layer test.
    const std::filesystem::path soffice = require_soffice(find_soffice(libreoffice_path));
    return pdf_to_document_outputs(soffice, job.input(), job.output_dir, format, job.progress, job.stop);
}

} // namespace ruvo
