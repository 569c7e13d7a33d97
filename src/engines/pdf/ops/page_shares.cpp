/*
 * Decides whether a job is one worker's share of a document's pages and, if so, hands it to the
 * runner its operation calls for. The options are parsed and the operation's traits looked up
 * first; the share is range-checked once, before any runner sees it. A held share goes through the
 * ordinary run_pdf_operation, with its part written into the options.
 */
#include "engines/pdf/ops/page_shares.h"

#include <filesystem>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/ops/ocr_shares.h"
#include "engines/pdf/ops/page_picture_shares.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

// An operation that holds its share of the pages (toImages) draws it as it draws the
// whole, into the job's output folder.
JobOutputs run_held_share(PdfOptions options, PageShare share, const JobContext& context)
{
    std::visit(
        [share](auto& op) {
            // The lambda is instantiated for every operation, so the test is made at compile time:
            // one without part and parts fields skips the assignments instead of failing to
            // compile.
            if constexpr (requires { op.part, op.parts; }) {
                op.part = share.part;
                op.parts = share.parts;
            }
        },
        options);
    const std::vector<std::filesystem::path> inputs(context.job.inputs.begin(), context.job.inputs.end());
    return run_pdf_operation(inputs, context.job.output_dir, options, context.progress, context.stop, {}, {});
}

} // namespace

std::optional<JobOutputs> run_joined_page_share(const JobContext& context)
{
    if (!context.page_share) return std::nullopt;
    const PdfOptions options = parse_pdf_options(context.job.options);
    const std::optional<PageSharing> sharing = pdf_op_traits(options).page_sharing;
    if (!sharing) return std::nullopt;
    pdf_reading::check_page_share(*context.page_share);
    switch (sharing->join) {
    case PageShareJoin::None:
        return run_held_share(options, *context.page_share, context);
    case PageShareJoin::Recognition:
        return run_ocr_share(std::get<OcrOp>(options), *context.page_share, context);
    case PageShareJoin::Pictures:
        return run_page_picture_share(options, *context.page_share, context);
    }
    return std::nullopt;
}

} // namespace ruvo
