// A smaller PDF: qpdf's stream compression at the chosen level.

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{
namespace
{

using namespace json_options;

QualityLevel read_quality_level(const nlohmann::json& value)
{
    if (!value.is_string()) invalid_type(value, "enum QualityLevel");
    return parse_quality_level(value.get_ref<const std::string&>());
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
    // The picture downscaling writes "small.pdf" in a work folder before qpdf compresses it.
    if (dpi) throw_not_available_after_work_dir(name);
    return {write_output(job, job.name("compressed"), "pdf", [&](const std::filesystem::path& out) {
        run_qpdf(qpdf_compress_args(job.input(), level, out), job.stop);
    })};
}

} // namespace ruvo
