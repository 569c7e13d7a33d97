#include "engines/pdf/ops/page_shares.h"

#include <variant>

#include <nlohmann/json.hpp>

#include "engines/pdf/ops/ocr_shares.h"
#include "engines/pdf/ops/page_picture_shares.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

std::optional<JobOutputs> run_joined_page_share(const JobContext& context)
{
    const std::optional<PageShare> share = pdf_reading::page_share_in(context.job.options);
    if (!share) return std::nullopt;
    const PdfOptions options = parse_pdf_options(context.job.options);
    const std::optional<PageSharing> sharing = pdf_op_traits(options).page_sharing;
    if (!sharing) return std::nullopt;
    switch (sharing->join) {
    case PageShareJoin::None:
        return std::nullopt;
    case PageShareJoin::Recognition:
        return run_ocr_share(std::get<OcrOp>(options), *share, context);
    case PageShareJoin::Pictures:
        return run_page_picture_share(options, *share, context);
    }
    return std::nullopt;
}

} // namespace ruvo
