// Scanned pictures as one searchable PDF, their text recognized.

#include "core/json_options.h"
#include "engines/pdf/ops/ocr.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{
constexpr double kPicturesShare = 0.2;
} // namespace

ScanOp ScanOp::read(const json_options::Fields& fields)
{
    return ScanOp{pdf_reading::read_ocr_languages(fields.required("languages"))};
}

void ScanOp::check() const
{
    if (languages.empty()) pdf_rules::refuse("choose at least one OCR language");
}

PdfOutputs ScanOp::run(const PdfRun& job) const
{
    if (!job.pictures) throw_not_available(name);
    // The combined PDF is only a step: it never reaches the output folder.
    const WorkDir work;
    // The job's progress stays where it is while the pictures are combined.
    const std::filesystem::path combined = job.pictures({.pictures = job.inputs,
                                                         .output_dir = work.path(),
                                                         .quality = 85,
                                                         .progress = [](double) {},
                                                         .cancelled = token_cancelled_fn(job.stop)});
    job.stop_if_cancelled();
    job.report(kPicturesShare);

    const ProgressFn recognition_progress = [&job](double fraction) {
        job.report(kPicturesShare + (1.0 - kPicturesShare) * fraction);
    };
    const PdfRun recognition{job.inputs, job.output_dir, job.stem,      recognition_progress,
                             job.stop,   job.pictures,   job.model_file};
    // Named after the combined PDF, whose stem is the first picture's.
    return ocr_to_searchable_pdf(recognition, combined, languages, false);
}

} // namespace ruvo
