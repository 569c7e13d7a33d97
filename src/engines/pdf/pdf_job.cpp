/*
 * Runs one PDF operation over a job's inputs and wraps that work as an engine for the job queue.
 * JSON options go through parse_pdf_options, either in run_pdf_job or as the reader given to the
 * engine. Both ways meet in run_pdf_operation, which gathers the job into a PdfRun and calls run
 * on the operation the variant holds.
 */
#include "engines/pdf/pdf_job.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/model_catalogue.h"
#include "engines/pdf/ops/run.h"
#include "fs/paths.h"

namespace ruvo
{
namespace fs = std::filesystem;

std::vector<fs::path> run_pdf_operation(const std::vector<fs::path>& inputs, const fs::path& output_dir,
                                        const PdfOptions& options, const ProgressFn& progress, std::stop_token stop,
                                        const PicturesPdfFn& pictures, const ModelFileFn& model_file)
{
    if (inputs.empty()) throw EngineError::message("no input");
    // The empty check has to come before this, as front() needs an element. The stem comes from
    // the first input even when the operation combines several.
    const PdfRun job{inputs, output_dir, output_stem(inputs.front()), progress, std::move(stop), pictures, model_file};
    PdfOutputs outputs =
        io_errors_as_engine_errors([&] { return std::visit([&](const auto& op) { return op.run(job); }, options); });
    // Reached only when the operation returned; one that throws never reports 1.0.
    job.report(1.0);
    return outputs;
}

std::vector<fs::path> run_pdf_job(const std::vector<fs::path>& inputs, const fs::path& output_dir,
                                  const nlohmann::json& options, const ProgressFn& progress, std::stop_token stop,
                                  const PicturesPdfFn& pictures, const ModelFileFn& model_file)
{
    return run_pdf_operation(inputs, output_dir, parse_pdf_options(options), progress, std::move(stop), pictures,
                             model_file);
}

JobOutputs run_parsed_pdf_job(const PdfOptions& options, JobContext& job, const PicturesPdfFn& pictures,
                              const ModelFileFn& model_file)
{
    const std::vector<fs::path> inputs(job.job.inputs.begin(), job.job.inputs.end());
    return run_pdf_operation(inputs, job.job.output_dir, options, job.progress, job.stop, pictures, model_file);
}

JobEngine pdf_job_engine(PicturesPdfFn pictures, ModelFileFn model_file)
{
    return job_engine<PdfOptions>(
        parse_pdf_options,
        [](const PdfOptions& options) {
            JobPlan plan{pdf_options_combine_inputs(options), {}, {"password"}};
            // value() has no fallback here, so a model name declared by an operation must be one
            // that parse_model_id accepts.
            if (const auto model = pdf_options_model(options)) plan.models.push_back(parse_model_id(*model).value());
            return plan;
        },
        [pictures = std::move(pictures), model_file = std::move(model_file)](const PdfOptions& options,
                                                                             JobContext& job) {
            return run_parsed_pdf_job(options, job, pictures, model_file);
        });
}

} // namespace ruvo
