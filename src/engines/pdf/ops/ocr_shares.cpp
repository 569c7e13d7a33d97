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
namespace
{

// The recognition's share: its options and its run.
struct OcrShare {
    explicit OcrShare(const JobContext& context)
        : op(std::get<OcrOp>(parse_pdf_options(context.job.options))), share(context)
    {
    }
    const PdfRun& run() const { return share.run(); }

    OcrOp op;
    ShareRun share;
};

} // namespace

std::optional<JobOutputs> run_ocr_share(const JobContext& context)
{
    const nlohmann::json& options = context.job.options;
    if (!options.is_object() || options.value("op", "") != OcrOp::name) return std::nullopt;
    const std::optional<PageShare> share = pdf_reading::page_share_in(options);
    if (!share) return std::nullopt;
    const PageShare pages = *share;
    const OcrShare job(context);
    return io_errors_as_engine_errors([&] {
        const PdfRun& run = job.run();
        JobOutputs outputs =
            recognise_pages(run, run.input(), job.op.languages, job.op.also_text, pages, run.output_dir);
        run.report(1.0);
        return outputs;
    });
}

JobOutputs join_ocr_shares(const OcrOp& op, const JobContext& context, const std::vector<JobOutputs>& shares)
{
    const ShareRun job(context);
    std::vector<fs::path> pages;
    for (const JobOutputs& share : shares)
        pages.insert(pages.end(), share.begin(), share.end());
    return io_errors_as_engine_errors([&] {
        return write_searchable(job.run(), pages, op.also_text ? std::optional(recognised_text(pages)) : std::nullopt);
    });
}

} // namespace ruvo
