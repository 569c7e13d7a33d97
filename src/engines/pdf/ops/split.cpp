// One PDF into several: every page, every n pages, or the ranges the user typed.

#include <array>
#include <string_view>
#include <variant>

#include "core/json_options.h"
#include "engines/pdf/no_pages.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/page_ranges.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/split_piece.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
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

// Every piece is checked and then all are named in page order with one flush to the
// disk, straight from the work folder where it shares the output folder's file system.
PdfOutputs persist_pieces(const PdfRun& job, const fs::path& work, const std::vector<QpdfPiece>& pieces)
{
    std::vector<WorkOutput> finished;
    finished.reserve(pieces.size());
    for (const QpdfPiece& piece : pieces)
        finished.push_back(
            {piece.path.filename(), job.name("pages " + page_group_label({piece.first, piece.last})), "pdf"});
    std::size_t checked = 0;
    const auto check = [&](const WorkOutput& piece) {
        job.stop_if_cancelled();
        check_split_piece(work / piece.file, job.output_dir);
        job.report(static_cast<double>(++checked) / static_cast<double>(pieces.size()));
    };
    return persist_work_outputs(work, std::move(finished), job.output_dir, check);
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
    if (std::holds_alternative<SplitRanges>(mode)) {
        const std::uint32_t count = qpdf_page_count(job.input(), job.stop);
        if (count == 0) throw pdf_has_no_pages();
        const std::vector<PageGroup> groups = split_groups(mode, count);
        // Each piece is named once it is finished: a failure or a cancel keeps the pieces before it.
        PdfOutputs outputs;
        for (const PageGroup& group : groups) {
            const std::string label = page_group_label(group);
            outputs.push_back(write_output(job, job.name("pages " + label), "pdf", [&](const fs::path& out) {
                run_qpdf(qpdf_split_args(job.input(), label, out), job.stop);
            }));
            job.report(static_cast<double>(outputs.size()) / static_cast<double>(groups.size()));
        }
        return outputs;
    }
    // Fixed-size groups come from one qpdf run that reads the file once and names each
    // piece by its pages; the pieces wait in a work folder until all of them exist.
    const std::uint32_t pages_per_file = std::holds_alternative<SplitEvery>(mode) ? 1 : std::get<SplitEveryN>(mode).n;
    const WorkDir work;
    const std::vector<QpdfPiece> pieces = qpdf_split_pages(job.input(), pages_per_file, work.path(), job.stop);
    // A catalogue that names no page tree is read as a document of no pages: no piece.
    if (pieces.empty()) throw pdf_has_no_pages();
    return persist_pieces(job, work.path(), pieces);
}

} // namespace ruvo
