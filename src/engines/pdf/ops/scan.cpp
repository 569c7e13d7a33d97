// Scanned pictures as one searchable PDF, their text recognized.

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

ScanOp ScanOp::read(const json_options::Fields& fields)
{
    return ScanOp{pdf_reading::read_ocr_languages(fields.required("languages"))};
}

void ScanOp::check() const
{
    if (languages.empty()) pdf_rules::refuse("choose at least one OCR language");
}

PdfOutputs ScanOp::run(const PdfRun&) const
{
    throw_not_available_after_work_dir(name);
}

} // namespace ruvo
