#include "engines/pdf/ops/ocr_shares.h"

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/ops/ocr.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/pdf_options.h"
#include "fs/paths.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

std::vector<fs::path> job_inputs(const Job& job)
{
    if (job.inputs.empty()) throw EngineError::message("no input");
    return {job.inputs.begin(), job.inputs.end()};
}

// The OCR job as its operation sees it: its own inputs and output folder, no pictures or models.
class OcrJob
{
  public:
    explicit OcrJob(const JobContext& context)
        : op_(std::get<OcrOp>(parse_pdf_options(context.job.options))), inputs_(job_inputs(context.job)),
          output_dir_(context.job.output_dir), run_{inputs_,          output_dir_,  output_stem(inputs_.front()),
                                                    context.progress, context.stop, no_pictures_,
                                                    no_models_}
    {
    }

    const OcrOp& op() const { return op_; }
    const PdfRun& run() const { return run_; }

  private:
    OcrOp op_;
    std::vector<fs::path> inputs_;
    fs::path output_dir_;
    PicturesPdfFn no_pictures_;
    ModelFileFn no_models_;
    PdfRun run_;
};

} // namespace

std::optional<JobOutputs> run_ocr_share(const JobContext& context)
{
    const nlohmann::json& options = context.job.options;
    if (!options.is_object() || options.value("op", "") != OcrOp::name) return std::nullopt;
    const std::optional<PageShare> share = pdf_reading::page_share_in(options);
    if (!share) return std::nullopt;
    const PageShare pages = *share;
    const OcrJob job(context);
    return io_errors_as_engine_errors([&] {
        const PdfRun& run = job.run();
        JobOutputs outputs =
            recognise_pages(run, run.input(), job.op().languages, job.op().also_text, pages, run.output_dir);
        run.report(1.0);
        return outputs;
    });
}

JobOutputs join_ocr_shares(const JobContext& context, const std::vector<JobOutputs>& shares)
{
    const OcrJob job(context);
    std::vector<fs::path> pages;
    for (const JobOutputs& share : shares)
        pages.insert(pages.end(), share.begin(), share.end());
    return io_errors_as_engine_errors([&] {
        return write_searchable(job.run(), pages,
                                job.op().also_text ? std::optional(recognised_text(pages)) : std::nullopt);
    });
}

} // namespace ruvo
