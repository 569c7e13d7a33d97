/*
 * Runs text recognition in two stages: one call recognises a share of the pages into one-page
 * PDFs, a later one strings the shares' lists together and writes the final files.
 */
#include "engines/pdf/ops/ocr_shares.h"

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/ops/ocr.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/share_run.h"
#include "engines/pdf/pdf_options.h"
#include "fs/paths.h"

namespace ruvo
{
namespace fs = std::filesystem;
JobOutputs run_ocr_share(const OcrOp& op, PageShare pages, const JobContext& context)
{
    const ShareRun job(context);
    return io_errors_as_engine_errors([&] {
        const PdfRun& run = job.run();
        JobOutputs outputs = recognise_pages(run, run.input(), op.languages, op.also_text, pages, run.output_dir);
        // Recognition itself reports at most 0.15 + 0.8 = 0.95, so the end is reported here.
        run.report(1.0);
        return outputs;
    });
}

JobOutputs join_ocr_shares(const OcrOp& op, const JobContext& context, const std::vector<JobOutputs>& shares)
{
    const ShareRun job(context);
    std::vector<fs::path> pages;
    // The lists are appended as given, so the shares must come in page order: each share numbers
    // its files from o0001, and the names could not restore it.
    for (const JobOutputs& share : shares)
        pages.insert(pages.end(), share.begin(), share.end());
    return io_errors_as_engine_errors([&] {
        // The texts are found beside the PDFs by their extension, so the shares' folders must
        // still exist.
        return write_searchable(job.run(), pages, op.also_text ? std::optional(recognised_text(pages)) : std::nullopt);
    });
}

} // namespace ruvo
