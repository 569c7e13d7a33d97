// A smaller PDF: its pictures written again as JPEG at the level's quality (and shrunk
// to a resolution first when one is set) and put in place of the stored ones by the same
// qpdf run that compresses the streams, the pages' content staying as it was. The result is
// never bigger than the input: where the rewrite does not make the file smaller (object
// and cross-reference streams cost more than they save on a small or already tight PDF,
// pictures already stored tighter), the input's own bytes are kept.

#include <filesystem>

#include "core/json_options.h"
#include "engines/pdf/compress/shrink_pictures.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"

namespace ruvo
{

using namespace json_options;

namespace
{

void keep_input_unless_smaller(const std::filesystem::path& input, const std::filesystem::path& result)
{
    std::error_code error;
    const auto result_size = std::filesystem::file_size(result, error);
    const auto input_size = std::filesystem::file_size(input, error);
    if (!error && result_size >= input_size) copy_onto(input, result);
}

int jpeg_quality(QualityLevel level)
{
    switch (level) {
    case QualityLevel::High:
        return 80;
    case QualityLevel::Medium:
        return 65;
    case QualityLevel::Low:
        break;
    }
    return 45;
}

} // namespace

CompressOp CompressOp::read(const Fields& fields)
{
    return CompressOp{read_quality_level(fields.required("level")), fields.optional("dpi", read_u32)};
}

void CompressOp::check() const
{
    if (dpi && (*dpi < 50 || *dpi > 300)) pdf_rules::refuse("image resolution must be 50-300 DPI");
}

PdfOutputs CompressOp::run(const PdfRun& job) const
{
    const WorkDir work;
    const PreparedStreams prepared = naming_page_tree_loops(job.input(), job.stop, [&] {
        return prepare_compression(job.input(), {jpeg_quality(level), dpi}, work.path(), job.stop);
    });
    job.stop_if_cancelled();
    job.report(0.6);
    return {write_output(job, job.name("compressed"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf(qpdf_compress_args(job.input(), level, out, prepared), job.stop);
        keep_input_unless_smaller(job.input(), out);
    })};
}

} // namespace ruvo
