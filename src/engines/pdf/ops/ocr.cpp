// A scanned PDF made searchable, and its text on its own if asked.

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

OcrOp OcrOp::read(const json_options::Fields& fields)
{
    return OcrOp{pdf_reading::read_ocr_languages(fields.required("languages")),
                 fields.with_default("alsoText", false, json_options::read_bool)};
}

void OcrOp::check() const
{
    if (languages.empty()) pdf_rules::refuse("choose at least one OCR language");
}

PdfOutputs OcrOp::run(const PdfRun&) const
{
    throw_not_available(name);
}

} // namespace ruvo
