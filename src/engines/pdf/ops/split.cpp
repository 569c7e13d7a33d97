// One PDF into several: every page, every n pages, or the ranges the user typed.

#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/page_ranges.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{
namespace
{

using namespace json_options;

constexpr std::array<std::string_view, 3> kSplitKinds{"every", "everyN", "ranges"};

SplitMode read_split_mode(const nlohmann::json& value)
{
    const Fields fields(value, "internally tagged enum SplitMode");
    switch (read_variant(fields.required("kind"), kSplitKinds, "variant identifier")) {
    case 0:
        return SplitEvery{};
    case 1:
        return SplitEveryN{read_u32(fields.required("n"))};
    default:
        return SplitRanges{read_text(fields.required("ranges"))};
    }
}

} // namespace

SplitOp SplitOp::read(const Fields& fields)
{
    return SplitOp{read_split_mode(fields.required("mode"))};
}

void SplitOp::check() const
{
    using namespace pdf_rules;
    if (const auto* every_n = std::get_if<SplitEveryN>(&mode); every_n && every_n->n == 0)
        refuse("pages per file must be at least 1");
    if (const auto* ranges = std::get_if<SplitRanges>(&mode); ranges && is_blank(ranges->ranges))
        refuse("enter page ranges");
}

PdfOutputs SplitOp::run(const PdfRun& job) const
{
    const std::uint32_t count = qpdf_page_count(job.input(), job.stop);
    const std::vector<PageGroup> groups = split_groups(mode, count);
    PdfOutputs outputs;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::string label = page_group_label(groups[k]);
        outputs.push_back(write_output(job, job.name("pages " + label), "pdf", [&](const std::filesystem::path& out) {
            run_qpdf(qpdf_split_args(job.input(), label, out), job.stop);
        }));
        job.report(static_cast<double>(k + 1) / static_cast<double>(groups.size()));
    }
    return outputs;
}

} // namespace ruvo
